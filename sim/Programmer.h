// The whole simulated programmer, and the host's way of driving the load module. Only one can exist
// at a time, since the module's platform layer knows just one machine.
#pragma once

#include <memory>

#include "include/FlashAlg64.h"
#include "sim/Controller.h"
#include "sim/Job.h"
#include "sim/Os.h"

namespace sim {

class Programmer {
public:
    // Puts the job's chips into the sockets; the module is not loaded yet.
    explicit Programmer(Job job);
    ~Programmer();

    // About the memory that running `job` takes beyond what the program holds before, with an image
    // of `image_bytes` and chips given contents of these many bytes, set by set: their pages, the
    // window, the host's whole work space (whether or not the scheme takes it), the module's threads
    // and the bookkeeping. Every page of the image and the contents is counted as one of its own; a
    // chip's page that holds what the image or another chip holds is kept once, so pages that the
    // chips take from the image cost nothing more. A scheme that writes pages of its own into every
    // block (rebuilt spare areas) holds more.
    static uint64_t MemoryNeeded(const Job& job, uint64_t image_bytes,
                                 const std::vector<uint64_t>& contents_bytes = {});

    // Loads and initializes where that has not happened yet, then powers up, runs the operations and
    // powers down. Calling it again starts over with whatever chips are in the sockets by then.
    Outcome Run() { return Run(m_operations); }
    Outcome Run(const std::vector<Operation>& operations);

    // The steps of Run. They let a raised error through as HostError.
    void Load();
    void Initialize();
    void PowerUp();
    // ALG_OK or the result of the first request that failed; a failed identify counts as ALG_READ_FAIL.
    ALG_RESULT_E Perform(Operation operation);
    void PowerDown();
    // A signal buffer or a block of host memory still allocated once the module is gone is a fault.
    void Unload();

    // Chips
    NandChip& Chip(uint32_t number) { return *SharedChip(number); }
    // Keeps the chip alive beyond the programmer.
    const std::shared_ptr<NandChip>& SharedChip(uint32_t number);
    void Insert(const SocketJob& socket);
    void ReplaceChips(const std::vector<SocketJob>& sockets);

    FlashAlg64& Algorithm() { return *m_algorithm; }
    // What the chips and the image hold, each page once.
    PagePool& Pages() { return *m_pages; }
    Geometry Shape() const { return m_device.Shape(); }

    // Of the image blocks that the image holds, those that the last program visited. A scheme may
    // place fewer than the image holds; the host then tells of any left out that hold data.
    struct Placement {
        uint64_t placed = 0;
        uint64_t held = 0;
    };
    Placement ImagePlacement() const;

    std::function<void(Operation operation, bool succeeded)> on_operation;

private:
    Device m_device;  // before the parts that are sized by it
    std::shared_ptr<PagePool> m_pages = std::make_shared<PagePool>();  // before the parts that keep pages

public:
    Os os;
    Fpga fpga;
    Controller controller;
    Host host;

private:
    Outcome RunSteps(const std::vector<Operation>& operations);
    void Attempt(const char* step, Outcome& outcome, const std::function<bool()>& action);
    void Blame(const char* step, Outcome& outcome) const;
    uint32_t OperationCode(Operation operation) const;
    ALG_RESULT_E ForEachWindow(const std::function<ALG_RESULT_E(ImagePageInfo& window)>& request);
    ALG_RESULT_E ReadLowestSocket();
    void LeftNothingAllocated();
    void TellOfImageLeftOut();
    bool ImageBlockIsErased(uint32_t block) const;
    void StoreInImage(const ImagePageInfo& window);

    bool m_compiled_in;
    std::optional<Operation> m_stop_in;
    uint32_t m_window_blocks;
    std::vector<Operation> m_operations;
    PerSocket<std::shared_ptr<NandChip>> m_chips;
    FlashAlg64* m_algorithm = nullptr;
    bool m_initialized = false;
    std::optional<Operation> m_previous;
    std::vector<uint8_t> m_window;  // the part of the image that a request sees
};

}  // namespace sim
