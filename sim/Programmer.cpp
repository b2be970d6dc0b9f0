#include "sim/Programmer.h"

#include <algorithm>
#include <bit>

#include "alg/Adapters.h"
#include "alg/lm_alg.h"

namespace sim {
namespace {

constexpr uint64_t kLargestWorkSpace = 1U << 30;

// What a page costs beside its bytes: its count, its entry in the pool and the heap's own share; a
// chip's or the image's hold on a page; the bookkeeping for a block on each socket, the chip's and the
// module's; and what the runner and the host need beside all that.
constexpr uint64_t kPerPage = 160;
constexpr uint64_t kPerHeldPage = 16;
constexpr uint64_t kPerBlock = 48;
constexpr uint64_t kBase = 4 << 20;

uint64_t PagesIn(uint64_t bytes, const Geometry& shape) {
    return (bytes + shape.PageBytes() - 1) / shape.PageBytes();
}

// The pages that a set's chips hold of their own at the start, and all that the chips hold.
struct ChipPages {
    uint64_t own = 0;
    uint64_t held = 0;
};

ChipPages PagesOfASet(const std::vector<SocketJob>& sockets, uint64_t contents_bytes, uint64_t image_pages,
                      const Geometry& shape) {
    const uint64_t device_pages = uint64_t{shape.blocks} * shape.pages_per_block;
    ChipPages pages{.own = PagesIn(contents_bytes, shape)};
    for (const SocketJob& socket : sockets) {
        // Random bytes make every page of such a bad block one of a kind.
        if (socket.bad_block_form == BadBlockForm::kMarkOverRandom)
            pages.own += socket.bad_blocks.size() * shape.pages_per_block;
    }
    pages.held = std::min(device_pages * sockets.size(), pages.own + image_pages * sockets.size());
    return pages;
}

// The module asks for its algorithm through a plain function.
Device* device_being_loaded = nullptr;

MGAlgorithm* CreateForSimulatedDevice() {
    return device_being_loaded->CreateAlgorithm();
}

uint32_t IndexOf(uint32_t number) {
    return kNumSockets - number;
}

Device WithPins(Device device, const std::string& pins) {
    if (pins.empty()) return device;
    const PinSet* set = FindPinSet(pins);
    if (set == nullptr) throw std::invalid_argument("no adapter is called " + pins);
    device.UsePins(*set);
    return device;
}

// The adapter that the device record names.
Wiring WiringOf(const Device& device) {
    const StdNandParamsPins& pins = device.params;
    return {IsLegacyAdapter(device.parms.AdapterNum),
            pins.pinCE,
            pins.pinWE,
            pins.pinRE,
            pins.pinALE,
            pins.pinCLE};
}

}  // namespace

Programmer::Programmer(Job job)
    : m_device(WithPins(job.device.value_or(Device()), job.board.pins)),
      fpga(job.board.fpga),
      controller(fpga),
      host(fpga, m_device.Sectors(), m_device.SectorOffset(m_device.Sectors()), m_pages, Shape().PageBytes()),
      m_compiled_in(!job.device && job.board.pins.empty()),
      m_stop_in(job.host.stop_in),
      m_window_blocks(job.board.window_blocks),
      m_operations(std::move(job.operations)) {
    host.image = job.image;
    job.image = {};
    host.settings = std::move(job.settings);
    host.data_settings = std::move(job.data_settings);
    host.low_byte_first = job.board.low_byte_first;
    host.work_space_bytes = std::min(job.board.work_space_blocks * Shape().BlockBytes(), kLargestWorkSpace);
    fpga.Wire(WiringOf(m_device));
    controller.MountFpga(job.board.controller, job.board.wait_states);
    host.failure_answer = job.host.failure_answer;
    host.switch_off = job.host.switch_off;
    host.failing_allocation = job.host.failing_allocation;
    if (m_stop_in) host.stop_at_block = job.host.stop_at_block;
    for (const BLOCK_SEL_E list : {BLOCK_SEL_ERASE, BLOCK_SEL_PROG}) {
        for (const uint32_t block : job.host.deselected.at(list)) host.BlockSelSet(list, block, false);
    }
    ReplaceChips(job.sockets);
}

uint64_t Programmer::MemoryNeeded(const Job& job, uint64_t image_bytes,
                                  const std::vector<uint64_t>& contents_bytes) {
    const Device device = job.device.value_or(Device());
    const Geometry shape = device.Shape();
    const uint64_t image_pages = PagesIn(image_bytes, shape);
    // A read makes the image as long as the device, mostly of the chip's own pages.
    const bool reads = std::ranges::count(job.operations, Operation::kRead) > 0;
    const uint64_t read_pages = reads ? PagesIn(device.SectorOffset(device.RequestedSectors()), shape) : 0;

    ChipPages chips;
    for (size_t set = 0; set <= job.later_sets.size(); ++set) {
        const ChipPages pages =
            PagesOfASet(set == 0 ? job.sockets : job.later_sets[set - 1],
                        set < contents_bytes.size() ? contents_bytes[set] : 0, image_pages, shape);
        chips = {std::max(chips.own, pages.own), std::max(chips.held, pages.held)};
    }
    // A window larger than the image or the device is all of it.
    const uint64_t window = device.SectorOffset(std::min(job.board.window_blocks, device.RequestedSectors()));
    return kBase + Os::kModuleProcesses * Os::kStackBytes +
           (image_pages + chips.own) * (shape.PageBytes() + kPerPage) +
           (image_pages + read_pages + chips.held) * kPerHeldPage +
           uint64_t{kNumSockets} * shape.blocks * kPerBlock + window +
           std::min(job.board.work_space_blocks * shape.BlockBytes(), kLargestWorkSpace);
}

Programmer::~Programmer() {
    try {
        Unload();
    } catch (...) {
        // Memory ran out, say, while the module gave its own back: the OS ends what is left of it.
    }
}

// Chips

const std::shared_ptr<NandChip>& Programmer::SharedChip(uint32_t number) {
    const auto& chip = m_chips.at(IndexOf(number));
    if (!chip) throw std::out_of_range("socket " + std::to_string(number) + " is empty");
    return chip;
}

void Programmer::Insert(const SocketJob& socket) {
    const auto position = host.settings.find("BB: mark position");
    auto chip = std::make_shared<NandChip>(
        m_device.Chip(position != host.settings.end() ? std::optional(position->second) : std::nullopt,
                      host.low_byte_first),
        m_pages);
    for (const uint32_t block : socket.bad_blocks)
        chip->MakeFactoryBad(block, socket.bad_block_form, socket.number);
    chip->faults = socket.faults;
    fpga.Plug(IndexOf(socket.number), chip.get());
    m_chips[IndexOf(socket.number)] = std::move(chip);
    host.SetOccupied(host.Occupied() | SocketBit(IndexOf(socket.number)));
}

void Programmer::ReplaceChips(const std::vector<SocketJob>& sockets) {
    host.SetOccupied(0);
    for (const uint32_t socket : kSockets) fpga.Plug(socket, nullptr);
    m_chips = {};
    for (const SocketJob& socket : sockets) Insert(socket);
}

// The module

void Programmer::Load() {
    if (m_algorithm != nullptr) return;
    device_being_loaded = &m_device;
    lm_algo_create = m_compiled_in ? AlgoCreate : CreateForSimulatedDevice;
    os.StartModule(lm_main);

    auto* request = static_cast<AttachRequest*>(os::alloc(sizeof(AttachRequest), kSignalAttach));
    request->api = &host;
    os::send(request, os.FindProcess(kLinkProcessName));
    auto* answer = static_cast<AttachAnswer*>(os.TakeAnswer());
    if (answer == nullptr) throw std::runtime_error("the load module did not hand over an algorithm");
    m_algorithm = static_cast<FlashAlg64*>(answer->algorithm);
    os::free_buf(answer);
}

void Programmer::Unload() {
    if (std::exchange(m_algorithm, nullptr) != nullptr) {
        os::send(os::alloc(sizeof(os::Signal), kSignalDestroy), os.FindProcess(kLinkProcessName));
        if (os::Signal* answer = os.TakeAnswer()) os::free_buf(answer);
    }
    os.EndModule();
    m_initialized = false;
    LeftNothingAllocated();
}

// Once the module is gone, whatever it took from the host or the OS and did not give back is lost on
// a real programmer, job after job.
void Programmer::LeftNothingAllocated() {
    if (const size_t signals = os.LiveSignals(); signals != 0)
        fpga.Fault("os: signal buffers left allocated after the unload: " + std::to_string(signals));
    if (const size_t blocks = host.LiveAllocations(); blocks != 0)
        fpga.Fault("host: memory blocks left allocated after the unload: " + std::to_string(blocks));
}

void Programmer::Initialize() {
    Load();
    host.current_op = AlgorithmTypes::IDCHECK;
    m_algorithm->Initialize();
    m_initialized = true;
}

void Programmer::PowerUp() {
    if (!m_initialized) Initialize();
    host.SetOccupied(host.Occupied());
    host.current_op = AlgorithmTypes::BBDETECT;
    m_previous.reset();
    m_algorithm->PowerUp();
}

void Programmer::PowerDown() {
    host.SwitchOffFailed();
    host.current_op = AlgorithmTypes::BBDETECT;
    m_algorithm->PowerDown();
}

// Operations

uint32_t Programmer::OperationCode(Operation operation) const {
    switch (operation) {
        case Operation::kIdentify: return AlgorithmTypes::IDCHECK;
        case Operation::kErase: return AlgorithmTypes::ERASE;
        case Operation::kBlankCheck: return AlgorithmTypes::BLANKCHECK;
        case Operation::kProgram: return AlgorithmTypes::PROGRAM;
        case Operation::kRead: return AlgorithmTypes::READ;
        case Operation::kVerify: break;
    }
    if (m_previous == Operation::kProgram) return kOpVerifyAfterProgram;
    return m_previous == Operation::kRead ? kOpVerifyAfterRead : AlgorithmTypes::VERIFY;
}

ALG_RESULT_E Programmer::Perform(Operation operation) {
    host.SwitchOffFailed();
    host.ForgetAsked();
    host.current_op = OperationCode(operation);
    m_previous = operation;
    host.ArmStop(m_stop_in == operation);
    const ScopeExit disarm([&] { host.ArmStop(false); });
    switch (operation) {
        case Operation::kIdentify: return m_algorithm->IDCheck() ? ALG_OK : ALG_READ_FAIL;
        case Operation::kErase: return m_algorithm->Erase();
        case Operation::kBlankCheck: return m_algorithm->BlankCheck();
        case Operation::kProgram: {
            const ALG_RESULT_E result =
                ForEachWindow([&](ImagePageInfo& window) { return m_algorithm->Program(window); });
            if (result == ALG_OK) TellOfImageLeftOut();
            return result;
        }
        case Operation::kVerify:
            return ForEachWindow([&](ImagePageInfo& window) { return m_algorithm->Verify(window); });
        case Operation::kRead: break;
    }
    return ReadLowestSocket();
}

// Image blocks that a scheme leaves out

Programmer::Placement Programmer::ImagePlacement() const {
    const Geometry shape = Shape();
    Placement placement;
    placement.held = std::min<uint64_t>((host.image.size() + shape.BlockBytes() - 1) / shape.BlockBytes(),
                                        shape.ImageBlocks());
    for (uint64_t block = 0; block < placement.held; ++block)
        placement.placed += host.WasAskedToProgram(block) ? 1 : 0;
    return placement;
}

// A skip that keeps room for the most bad blocks places only as many as every socket can take. That
// is the layout's rule, and a golden chip's dump may rightly hold blocks beyond it; but data there is
// not programmed, and the operator hears of it, with the range from the first such block to the last.
void Programmer::TellOfImageLeftOut() {
    const Placement placement = ImagePlacement();
    std::optional<uint32_t> first;
    uint32_t last = 0;
    for (uint32_t block = 0; block < placement.held; ++block) {
        if (host.WasAskedToProgram(block) || ImageBlockIsErased(block)) continue;
        if (!first) first = block;
        last = block;
    }
    if (!first) return;
    host.EvtLogPost(Format("Image blocks %u to %u hold data, but the scheme placed only %llu of the image's "
                           "%llu blocks: those were not programmed",
                           *first, last, static_cast<unsigned long long>(placement.placed),
                           static_cast<unsigned long long>(placement.held))
                        .c_str());
}

// What lies past the end of the image reads as erased.
bool Programmer::ImageBlockIsErased(uint32_t block) const {
    const uint64_t start = uint64_t{block} * Shape().BlockBytes();
    const uint64_t end = std::min<uint64_t>(start + Shape().BlockBytes(), host.image.size());
    std::vector<uint8_t> page(Shape().PageBytes());
    for (uint64_t offset = start; offset < end; offset += page.size()) {
        const Bytes part = Bytes(page).first(std::min<uint64_t>(page.size(), end - offset));
        host.image.Read(offset, part);
        if (!std::ranges::all_of(part, [](uint8_t byte) { return byte == 0xFF; })) return false;
    }
    return true;
}

// The request sees a copy of that part of the image; whatever it leaves changed there goes back into
// the image, so that a module that writes into a program window is seen to.
ALG_RESULT_E Programmer::ForEachWindow(const std::function<ALG_RESULT_E(ImagePageInfo&)>& request) {
    const uint32_t sectors = m_device.RequestedSectors();
    for (uint32_t first = 0, count = 0; first < sectors && host.Surviving() != 0; first += count) {
        count = std::min(m_window_blocks, sectors - first);
        const uint64_t offset = m_device.SectorOffset(first);
        m_window.resize(m_device.SectorOffset(first + count) - offset);
        host.CopyImage(offset, m_window);
        ImagePageInfo window{m_window.data(), m_window.data() + m_window.size() - 1, offset, first, count};
        host.ShowWindow(offset, m_window);
        const ScopeExit hidden([&] { host.ShowWindow(0, {}); });
        ALG_RESULT_E result = ALG_OK;
        try {
            result = request(window);
        } catch (const HostError&) {
            StoreInImage(window);  // what was read before the error stays read
            throw;
        }
        StoreInImage(window);
        if (result != ALG_OK) return result;
    }
    return ALG_OK;
}

// What is read replaces the host's image. It comes from the lowest-numbered socket that still takes
// part: one that was refused at power-up or failed earlier has nothing to give.
ALG_RESULT_E Programmer::ReadLowestSocket() {
    if (host.Surviving() == 0) return ALG_READ_FAIL;
    const uint32_t socket = std::bit_width(host.Surviving()) - 1;
    fpga.SetActiveSockets(SocketBit(socket));
    fpga.SetReadSocket(socket);
    const ScopeExit all_back([&] { fpga.SetActiveSockets(host.Surviving()); });

    return ForEachWindow([&](ImagePageInfo& window) {
        const ALG_RESULT_E result = m_algorithm->Read(window);
        return result == ALG_OK && !HasSocket(host.Surviving(), socket) ? ALG_READ_FAIL : result;
    });
}

// A window within the image is written back in place. One that reaches past the image's end cuts the
// image at the window and appends it: a read makes the image as long as what it read.
void Programmer::StoreInImage(const ImagePageInfo& window) {
    const ConstBytes bytes(window.buf_p, window.buf_last_p + 1);
    if (window.buf_img_offset + bytes.size() <= host.image.size()) {
        host.image.Write(window.buf_img_offset, bytes);
    } else if (host.current_op == AlgorithmTypes::READ) {
        host.image.Resize(window.buf_img_offset);
        host.image.Append(bytes);
    } else {
        // Past the end the request saw 0xFF padding, which is not the image's to keep; only a change of
        // the part within the image goes back.
        const uint64_t within =
            host.image.size() > window.buf_img_offset ? host.image.size() - window.buf_img_offset : 0;
        host.image.Write(window.buf_img_offset, bytes.first(within));
    }
}

// A job

Outcome Programmer::Run(const std::vector<Operation>& operations) {
    const size_t earlier_faults = fpga.ProtocolFaults().size();
    Outcome outcome = RunSteps(operations);
    outcome.protocol_faults.assign(fpga.ProtocolFaults().begin() + earlier_faults,
                                   fpga.ProtocolFaults().end());
    return outcome;
}

Outcome Programmer::RunSteps(const std::vector<Operation>& operations) {
    Outcome outcome;
    host.SetOccupied(host.Occupied());
    if (!m_initialized) Attempt("initialize", outcome, [&] { return Initialize(), true; });
    if (outcome.error) return outcome;

    Attempt("power-up", outcome, [&] { return PowerUp(), true; });
    for (const Operation operation : operations) {
        if (outcome.error || outcome.operation_failed || host.Surviving() == 0) break;
        Attempt(NameOf(operation), outcome,
                [&] { return Perform(operation) == ALG_OK && host.Surviving() != 0; });
        if (on_operation) on_operation(operation, !outcome.error && !outcome.operation_failed);
    }
    Attempt("power-down", outcome, [&] { return PowerDown(), true; });
    return outcome;
}

void Programmer::Attempt(const char* step, Outcome& outcome, const std::function<bool()>& action) {
    try {
        outcome.operation_failed |= !action();
    } catch (const HostError& error) {
        if (!outcome.error) outcome.error = error;
    }
    Blame(step, outcome);
}

// Each socket keeps the first fault found on it.
void Programmer::Blame(const char* step, Outcome& outcome) const {
    for (const uint32_t socket : kSockets) {
        if (!HasSocket(host.Occupied(), socket)) continue;
        const auto report =
            std::ranges::find_if(host.reports, [&](const Report& r) { return HasSocket(r.sockets, socket); });
        if (report != host.reports.end()) {
            outcome.failed.try_emplace(OperatorNumber(socket), SocketFault{step, *report});
        } else if (outcome.error || outcome.operation_failed) {
            outcome.failed.try_emplace(OperatorNumber(socket), SocketFault{step, std::nullopt});
        }
    }
}

}  // namespace sim
