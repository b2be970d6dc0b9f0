// The four sockets. Code counts them by index, 0 to 3; the operator and the host's socket
// operations count them the other way round, 4 to 1.
#pragma once

#include <array>
#include <cstdint>

constexpr uint32_t kNumSockets = 4;
constexpr std::array<uint32_t, kNumSockets> kSockets{0, 1, 2, 3};

// Bit n stands for socket index n.
using SocketMask = uint32_t;
constexpr SocketMask kAllSockets = 0xF;

constexpr SocketMask SocketBit(uint32_t socket) {
    return 1U << socket;
}

constexpr bool HasSocket(SocketMask mask, uint32_t socket) {
    return (mask & SocketBit(socket)) != 0;
}

// The number on the programmer's front panel.
constexpr uint32_t OperatorNumber(uint32_t socket) {
    return kNumSockets - socket;
}

template <class T>
using PerSocket = std::array<T, kNumSockets>;

template <class T>
constexpr PerSocket<T> OnAllSockets(const T& value) {
    return {value, value, value, value};
}

// One block number for each socket.
using SocketBlocks = PerSocket<uint32_t>;

// In place of a physical block: the socket sits this logical block out.
constexpr uint32_t kNoBlock = 0xFFFFFFFF;
