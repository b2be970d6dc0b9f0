// The load module's main process.
#include "alg/lm_alg.h"
#include "platform/LM_Phapi.h"

namespace {

constexpr os::ProcessDeclaration kLinkProcess{
    .name = kLinkProcessName, .entry = lm_alg_main, .stack_bytes = 4000, .priority = 13};

void WaitForEnd() {
    for (;;) {
        os::Signal* signal = os::receive();
        // Copied out because the buffer is gone before the comparison; signals with other numbers
        // are simply dropped.
        const uint32_t number = signal->number;
        os::free_buf(signal);
        if (number == kSignalEndModule) return;
    }
}

}  // namespace

void lm_main() {
    // Created first but started last, so LmAlgInit cannot build the algorithm before the schemes
    // are registered.
    const os::ProcessId link = os::create_process(kLinkProcess);
    LM_Phapi::StaticInit();
    os::start_runtime();  // the schemes register here
    os::start(link);

    WaitForEnd();
    LM_Phapi::StaticFini();
    os::end_module();
}
