#include "bbm/ftl/PocketMoryLayout.h"

#include "bbm/ftl/PocketMoryPages.h"
#include "platform/Text.h"

namespace pocketmory {
namespace {

// Of "PocketMory 1 Option". Any bit of a group counts.
constexpr std::array<uint32_t, 2> kDoubleTheBanks{0x0F000000, 0xF0000000};
constexpr uint32_t kContextsInPairs = 0x000F0000;

// A missing setting is raised at the line that asks for it.
uint32_t PartitionValue(uint32_t index, const char* field,
                        ErrorSite site = {__builtin_LINE(), __builtin_FILE()}) {
    return RequiredSetting(Format("PocketMory %u %s", index + 1, field).c_str(), site);
}

uint64_t DataEnd(const Partition& partition) {
    return uint64_t{partition.start} + partition.length;
}

void CheckOrder(const Layout& layout) {
    for (uint32_t index = 0; index < kSecondData; ++index) {
        // The reserved area runs up to the next partition, whatever its length says.
        const uint64_t least = index == kReserved ? layout[index].start : DataEnd(layout[index]);
        if (layout[index + 1].start >= least) continue;
        Raise(ERR_ALG_CONFIG, __LINE__,
              "PocketMory %u Start is %u; the partition before it needs %llu or more", index + 2,
              layout[index + 1].start, static_cast<unsigned long long>(least));
    }
}

void CheckExtent(const Layout& layout, uint32_t index, uint32_t least, uint32_t most) {
    if (layout.Extent(index) >= least && layout.Extent(index) <= most) return;
    Raise(ERR_ALG_CONFIG, __LINE__, "PocketMory %u spans %u blocks up to the next partition; %u to %u fit",
          index + 1, layout.Extent(index), least, most);
}

void CheckBanks(const Layout& layout, uint32_t dev_blocks, uint32_t img_blocks) {
    const Partition& last = layout[kSecondData];
    const uint64_t stride = uint64_t{last.end} + 1;
    const uint32_t room = std::min<uint64_t>(stride, layout.bank_blocks);
    if (DataEnd(last) > room) {
        Raise(ERR_ALG_CONFIG, __LINE__,
              "PocketMory 7: %u blocks from block %u do not fit a bank of %u blocks", last.length, last.start,
              room);
    }
    const uint64_t last_bank = (layout.banks - 1) * stride;
    if (last_bank + DataEnd(last) > dev_blocks) {
        Raise(ERR_ALG_CONFIG, __LINE__,
              "PocketMory 7 End is %u; %u banks fit the device with an end up to %u", last.end, layout.banks,
              layout.bank_blocks - 1);
    }
    const uint32_t last_context = last_bank + layout[kContexts].start;
    if (last_context >= img_blocks) {
        Raise(ERR_ALG_CONFIG, __LINE__,
              "The image has %u blocks; it needs %u to reach the last context block", img_blocks,
              last_context + 1);
    }
}

}  // namespace

Layout Layout::FromSettings(uint32_t dev_blocks, uint32_t img_blocks) {
    Layout layout;
    std::array<uint32_t, kNumPartitions> options{};
    for (uint32_t index = 0; index < kNumPartitions; ++index) {
        layout.partitions[index] = {.start = PartitionValue(index, "Start"),
                                    .end = PartitionValue(index, "End"),
                                    .length = PartitionValue(index, "Length")};
        options[index] = PartitionValue(index, "Option");
        CheckPartitionEnd(layout[index], dev_blocks, __LINE__);
    }
    for (const uint32_t group : kDoubleTheBanks) layout.banks *= (options[0] & group) != 0 ? 2 : 1;
    layout.bank_blocks = dev_blocks / layout.banks;
    layout.context_step = (options[0] & kContextsInPairs) != 0 ? 2 : 1;

    CheckOrder(layout);
    CheckExtent(layout, kContexts, 1, VFLCxt::kMostContextBlocks);
    CheckExtent(layout, kReserved, 0, VFLCxt::kRemapEntries);
    CheckBanks(layout, dev_blocks, img_blocks);
    return layout;
}

}  // namespace pocketmory
