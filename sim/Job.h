// What the operator sets up, and what comes of it. Sockets go by the operator's number here.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/Controller.h"
#include "sim/Device.h"
#include "sim/Host.h"

namespace sim {

enum class Operation { kIdentify, kErase, kBlankCheck, kProgram, kVerify, kRead };

constexpr std::array<const char*, 6> kOperationNames{"identify", "erase",  "blank-check",
                                                     "program",  "verify", "read"};

constexpr const char* NameOf(Operation operation) {
    return kOperationNames.at(static_cast<size_t>(operation));
}

struct Board {
    FpgaModel fpga = FpgaModel::Accelerated();  // with the state machine's busy polls
    uint32_t controller = 1;                    // the controller board's type, 1 or 2
    uint32_t wait_states = Controller::kDefaultWaitStates;
    bool low_byte_first = false;
    uint32_t window_blocks = 16;
    uint32_t work_space_blocks = 256;
    std::string pins{};  // an adapter of kPinSets; the device record's own when empty
};

// The host's ways, where the programmer's software may differ.
struct HostPolicy {
    FailureAnswer failure_answer = FailureAnswer::kGoOnWhileASocketIsLeft;
    SwitchOff switch_off = SwitchOff::kAtOnce;
    std::optional<uint64_t> failing_allocation{};  // counts from 1
    // The operator asks to stop once the operation has come to the block.
    std::optional<Operation> stop_in{};
    uint32_t stop_at_block = 0;
    // Taken out of the host's block selection, by list: erase, and the others.
    std::array<std::vector<uint32_t>, 2> deselected{};
};

// The chip in one socket.
struct SocketJob {
    uint32_t number;
    std::vector<uint32_t> bad_blocks{};
    ChipFaults faults{};
    BadBlockForm bad_block_form = BadBlockForm::kZeroed;
};

struct Job {
    std::vector<uint8_t> image{};
    std::vector<Operation> operations{Operation::kIdentify, Operation::kErase, Operation::kBlankCheck,
                                      Operation::kProgram, Operation::kVerify};
    Board board{};
    HostPolicy host{};
    std::optional<Device> device{};  // the compiled-in one unless given
    Settings settings{};
    DataSettings data_settings{};
    std::vector<SocketJob> sockets{};
    // Put in after the first set, each powered up and down in turn under the same load.
    std::vector<std::vector<SocketJob>> later_sets{};
};

struct SocketFault {
    std::string step;              // an operation's name, "initialize", "power-up" or "power-down"
    std::optional<Report> report;  // none for a socket that merely shared the fate of the job
};

struct Outcome {
    std::optional<HostError> error;  // the first one raised
    bool operation_failed = false;
    std::map<uint32_t, SocketFault> failed;    // after either of the above, every socket
    std::vector<std::string> protocol_faults;  // register cycles the FPGA would not take

    bool AllPassed() const {
        return !error && !operation_failed && failed.empty() && protocol_faults.empty();
    }
    bool Passed(uint32_t number) const { return !failed.contains(number); }
};

}  // namespace sim
