/*
 * Builds the algorithm, trades it for the host's API and from then on serves destroy requests. An
 * attach request is answered with the algorithm's pointer only if one could be built; otherwise
 * the loop logs and frees that request like an unknown signal, unanswered. Signals are handled one
 * at a time, and each received buffer is freed here.
 */
#include "alg/lm_alg.h"

#include <array>
#include <utility>

#include "platform/Text.h"

MGAlgorithm* (*lm_algo_create)() = AlgoCreate;

namespace {

// Anything the host sends earlier stays queued until this is done.
void HandOver(MGAlgorithm& algorithm) {
    constexpr std::array kOnlyAttach{kSignalAttach};
    auto* request = static_cast<AttachRequest*>(os::receive(kOnlyAttach));
    DebugPrint("LmAlgInit():  Received ptr to ProgAPI\n");
    algorithm.ProgApiPtrSet(request->api);

    auto* answer = static_cast<AttachAnswer*>(os::alloc(sizeof(AttachAnswer), kSignalAttach));
    answer->algorithm = &algorithm;
    os::send(answer, os::sender(request));
    DebugPrint("LmAlgInit():  Sent ptr to MGAlgorithm.\n");
    // Freed last, because the API pointer and the sender are read from it.
    os::free_buf(request);
}

}  // namespace

void LmAlgInit() {
    MGAlgorithm* algorithm = lm_algo_create();
    if (algorithm != nullptr) {
        HandOver(*algorithm);
    } else {
        DebugPrint("LmAlgInit():  Unable to create algorithm.\n");
    }

    for (;;) {
        os::Signal* request = os::receive();
        if (request->number == kSignalDestroy) {
            // The exchange leaves null behind, so a repeated destroy request cannot pass the same
            // pointer twice.
            MGAlgorithm::AlgorithmDestruct(std::exchange(algorithm, nullptr));
            os::send(os::alloc(sizeof(os::Signal), kSignalDestroy), os::sender(request));
        } else {
            DebugPrint("LmAlgInit(): Received unknown signal\n");
        }
        os::free_buf(request);
    }
}

void lm_alg_main() {
    LmAlgInit();
    os::stop(os::current_process());
}
