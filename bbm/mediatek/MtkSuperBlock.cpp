#include "bbm/mediatek/MtkSuperBlock.h"

#include <string_view>

#include "bbm/Fields.h"

namespace mtk {
namespace {

constexpr std::string_view kHeader = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";

constexpr Le32 kCount{4};
constexpr uint32_t kLowSlots = 8;
constexpr uint32_t kSlotBytes = 12;
constexpr uint32_t kSlotsBeforeImages = 10;
constexpr uint32_t kImages = 128;
constexpr uint32_t kImageBytes = 8;
constexpr uint32_t kHighSlots = 144;
constexpr uint32_t kZerosFrom = 192;
constexpr Le32 kSum{268};

uint32_t SlotAt(uint32_t k) {
    return k < kSlotsBeforeImages ? kLowSlots + kSlotBytes * k
                                  : kHighSlots + kSlotBytes * (k - kSlotsBeforeImages);
}

void PutSlot(Bytes slot, const std::optional<SpaceSlot>& value) {
    if (!value) return FillBytes(slot, 0);
    Le32{0}.Put(slot, value->first);
    Le32{4}.Put(slot, value->last);
    Le32{8}.Put(slot, value->room_end);
}

void PutPair(Bytes pair, const std::optional<BlockPair>& value) {
    if (!value) return FillBytes(pair, kErased);
    Le32{0}.Put(pair, value->first);
    Le32{4}.Put(pair, value->last);
}

}  // namespace

SpaceSlot SlotOf(uint32_t first, uint32_t last, uint32_t max_blocks) {
    return {first, last, max_blocks != 0 ? first + max_blocks - 1 : last};
}

void PutSuperBlockHeader(Bytes main) {
    PutText(main, 0, kHeader);
}

void PutSpacePage(Bytes main, const SpacePage& page) {
    kCount.Put(main, page.count);
    for (uint32_t k = 0; k < kSpaceSlots; ++k) PutSlot(Slice(main, SlotAt(k), kSlotBytes), page.slots[k]);
    for (uint32_t j = 0; j < page.images.size(); ++j)
        PutPair(Slice(main, kImages + kImageBytes * j, kImageBytes), page.images[j]);
    FillBytes(Slice(main, kZerosFrom, kSum.offset - kZerosFrom), 0);
    uint32_t sum = 0;
    for (uint32_t w = 0; w < kSum.offset / 4; ++w) sum += Le32{0}.At(w).Get(main);
    kSum.Put(main, sum);
}

}  // namespace mtk
