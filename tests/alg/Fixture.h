#pragma once

#include "tests/support/Support.h"
#include "tests/support/TestScheme.h"

namespace test {

constexpr uint32_t kSkip = 0x01;
constexpr auto kErase = Operation::kErase;
constexpr auto kBlankCheck = Operation::kBlankCheck;
constexpr auto kProgram = Operation::kProgram;
constexpr auto kVerify = Operation::kVerify;
constexpr auto kRead = Operation::kRead;

// For what must hold with plain cycles and with the state machine alike.
class OnBothFpgas : public testing::TestWithParam<bool> {
protected:
    static bool Accelerated() { return GetParam(); }

    // Four sockets and a full image.
    static Job MakeJob(uint32_t scheme = kSkip, const Geometry& geometry = kLargePages,
                       const std::vector<Blocks>& bad = {{}, {}, {}, {}}) {
        Job job = SchemeJob(scheme, geometry, geometry.ImageBlocks(), bad);
        if (Accelerated()) job.board.fpga = sim::FpgaModel::Accelerated();
        return job;
    }
};

inline std::string FpgaName(const testing::TestParamInfo<bool>& info) {
    return info.param ? "Accelerated" : "Standard";
}

inline testing::AssertionResult FailedIn(const Outcome& outcome, uint32_t socket, std::string_view step,
                                         std::optional<uint32_t> block = {}) {
    if (auto only = OnlyFail(outcome, {socket}); !only) return only;
    const sim::SocketFault& fault = outcome.failed.at(socket);
    return testing::AssertionResult(fault.step == step &&
                                    fault.report->Block() == block.value_or(fault.report->Block()))
           << "it failed in " << fault.step << " at block " << fault.report->Block();
}

// Turns a common page into the same page for each socket.
inline void MakePerSocket(PageData& data) {
    data = PageData::ForEachSocket(data.data);
}

}  // namespace test
