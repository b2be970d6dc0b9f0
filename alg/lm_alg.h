// The module's start and its link to the host: two signals hand the algorithm over and take it back.
#pragma once

#include <cstdint>

#include "include/MGAlgorithm.h"
#include "platform/Os.h"

constexpr uint32_t kSignalAttach = 3;   // host API in, algorithm out
constexpr uint32_t kSignalDestroy = 4;  // answered with the bare number
constexpr uint32_t kSignalEndModule = 252;

struct AttachRequest : os::Signal {
    ProgAPI* api;
};

struct AttachAnswer : os::Signal {
    MGAlgorithm* algorithm;
};

static_assert(sizeof(void*) != 4 || (sizeof(AttachRequest) == 8 && sizeof(AttachAnswer) == 8));

// Builds the algorithm for the compiled-in device; null when that fails.
MGAlgorithm* AlgoCreate();

// What LmAlgInit calls: AlgoCreate, unless a loader binds another device build before the start.
extern MGAlgorithm* (*lm_algo_create)();

inline constexpr const char* kLinkProcessName = "lm_alg_main";

extern "C" {
// The module's main process; `main` to the OS loader.
void lm_main();
void lm_alg_main();
}

[[noreturn]] void LmAlgInit();
