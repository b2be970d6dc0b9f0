// A scheme's answer to "what goes into this page?".
#pragma once

#include "include/Bytes.h"
#include "include/Sockets.h"

enum DATA_MODE_E : uint32_t { DATA_MODE_COMMON = 0, DATA_MODE_PER_SOCKET = 1 };

// Each page is whole, main and spare, and must stay valid until the scheme is asked for the next.
// A socket whose page is empty is left out: it is neither programmed nor verified there.
struct PageData {
    DATA_MODE_E mode = DATA_MODE_COMMON;
    PerSocket<ConstBytes> data{};  // in common mode only the first counts

    static PageData Common(ConstBytes page) { return {DATA_MODE_COMMON, OnAllSockets(page)}; }
    static PageData ForEachSocket(const PerSocket<ConstBytes>& pages) {
        return {DATA_MODE_PER_SOCKET, pages};
    }
    static PageData None() { return {}; }

    ConstBytes For(uint32_t socket) const { return data[mode == DATA_MODE_COMMON ? 0 : socket]; }

    // Gives one socket a page of its own, or none; the others keep theirs.
    void Set(uint32_t socket, ConstBytes page) {
        if (mode == DATA_MODE_COMMON) *this = ForEachSocket(OnAllSockets(data[0]));
        data[socket] = page;
    }
    void LeaveOut(uint32_t socket) { Set(socket, {}); }
};
