#include "tests/bbm/mediatek/MtkFileTransImage.h"

#include <numeric>

#include "bbm/ecc/Hamming.h"

namespace test::mtk_filetrans {
namespace {

constexpr uint32_t kUnused = 0xFFFFFFFF;

constexpr Geometry kDevice{.blocks = 528, .pages_per_block = 4, .max_bad_blocks = 24, .image_blocks = 24};
const std::vector<uint32_t> kPlacement{0, 1, 2, 250, 251};

void SetPartitions(Job& job, const ImagePlan& plan) {
    const bool fdm45 = plan.scheme == kFdm45;
    for (uint32_t n = 1; n <= 16; ++n) {
        const PartitionEntry partition =
            n <= plan.partitions.size() ? plan.partitions[n - 1] : PartitionEntry{kUnused, 0, 0, 0};
        const std::string name = "MTK Partition " + std::to_string(n) + " ";
        job.settings[name + "Start"] = partition.start;
        job.settings[name + "Size"] = partition.size;
        job.settings[name + "CodeFlag"] = partition.code_flag;
        job.settings[name + (fdm45 ? "MRFlag" : "MFlag")] = partition.flag;
        if (fdm45) job.settings[name + "Max blocks"] = partition.max_blocks;
    }
    if (fdm45) job.settings.insert({{"Version", plan.version}, {"Feature set", plan.feature_set}});
}

bool Is16Bits(const Geometry& device) {
    return device.bus_width == 16;
}

ByteVector V1Spare(ConstBytes main, ByteVector spare, bool large, bool pattern, uint32_t value) {
    const uint32_t sectors = large ? (pattern ? 2 : 4) : 1;
    for (uint32_t i = 0; i < sectors; ++i) {
        const auto code = ecc::GetECCVal(main.subspan(512 * i, 512));
        const uint32_t at = large ? (pattern ? 8 + 16 * i : 44 + 4 * i) : (pattern ? 0 : 8);
        std::ranges::copy(code, spare.begin() + at);
    }
    if (pattern) {
        const ByteVector bytes = Le(value);
        std::ranges::copy(bytes, spare.begin() + (large ? 4 : 12));
        return spare;
    }
    uint32_t sum = 0;
    for (size_t at = 0; at + 2 < spare.size(); at += 2) sum += spare[at] | spare[at + 1] << 8;
    spare[spare.size() - 2] = sum & 0xFF;
    spare[spare.size() - 1] = sum >> 8 & 0xFF;
    return spare;
}

ByteVector V2Spare(ConstBytes main, ByteVector spare, bool large, bool pattern) {
    const uint32_t sectors = large ? (pattern ? 2 : 4) : 1;
    for (uint32_t i = 0; i < sectors; ++i) {
        const uint32_t chunk = large ? 16 * i : 0;
        std::ranges::copy(ecc::make_ecc_256_ECC2(main.subspan(512 * i, 256)), spare.begin() + chunk + 8);
        std::ranges::copy(ecc::make_ecc_256_ECC2(main.subspan(512 * i + 256, 256)),
                          spare.begin() + chunk + 11);
        if (pattern) {
            const auto code = ecc::make_ecc_8_ECC2(ConstBytes(spare).subspan(chunk, 8));
            std::ranges::copy(code, spare.begin() + chunk + 14);
        }
    }
    return spare;
}

}  // namespace

Blocks BlocksFrom(uint32_t first, uint32_t count) {
    Blocks blocks(count);
    std::iota(blocks.begin(), blocks.end(), first);
    return blocks;
}

ByteVector Le(uint32_t value, uint32_t bytes) {
    ByteVector out;
    for (uint32_t n = 0; n < bytes; ++n) out.push_back(value >> 8 * n & 0xFF);
    return out;
}

ByteVector LeWords(const Blocks& values) {
    ByteVector out;
    for (const uint32_t value : values) {
        const ByteVector word = Le(value);
        out.insert(out.end(), word.begin(), word.end());
    }
    return out;
}

ImagePlan FirstLayoutPlan(uint32_t scheme, uint32_t bits, uint32_t version) {
    Geometry device = kDevice;
    device.bus_width = bits;
    const uint32_t fdm45 = scheme == kFdm45;
    return {.scheme = scheme,
            .device = device,
            .partitions = {{0, 4, 1, 0},
                           {4, 4, 1, 1},
                           {8, 6, 1, fdm45 ? 2U : 1U},
                           {16, 512, 0, fdm45 ? 0U : 5U, 5}},
            .fs_start = 16,
            .regions = 2,
            .placement = kPlacement,
            .version = version};
}

ImagePlan SecondLayoutPlan(uint32_t bits, uint32_t version) {
    Geometry device = kDevice;
    device.bus_width = bits;
    return {
        .scheme = kFdm45,
        .device = device,
        .partitions =
            {{0, 2, 1, 0}, {2, 2, 1, 0}, {4, 3, 1, 1}, {7, 3, 1, 2, 4}, {11, 2, 1, 1}, {16, 512, 0, 0, 5}},
        .fs_start = 16,
        .regions = 2,
        .placement = kPlacement,
        .version = version,
        .feature_set = 0};
}

uint32_t TableBlock(const ImagePlan& plan) {
    return plan.fs_start + static_cast<uint32_t>(plan.placement.size()) + plan.regions;
}

void PutPlacementValue(Job& job, const ImagePlan& plan, uint32_t index, uint32_t value) {
    const Bytes table = PageIn(job.image, plan.device, TableBlock(plan), 0);
    const ByteVector bytes = Is16Bits(plan.device) ? PairsSwapped(Le(value)) : Le(value);
    std::ranges::copy(bytes, table.begin() + 4 * index);
}

Job FileTransJob(const ImagePlan& plan, const std::vector<Blocks>& bad) {
    Geometry device = plan.device;
    device.image_blocks = TableBlock(plan) + 1;
    Job job = SchemeJob(plan.scheme, device, TableBlock(plan), bad);
    SetPartitions(job, plan);
    for (uint32_t i = 0; i < plan.placement.size(); ++i) PutPlacementValue(job, plan, i, plan.placement[i]);
    return job;
}

ByteVector BuiltPage(Programmer& programmer, uint32_t block, uint32_t page, const std::vector<Patch>& patches,
                     Spare spare, bool pattern, uint32_t value) {
    const Geometry device = programmer.Shape();
    ByteVector bytes = ImagePage(programmer, block, page);
    if (Is16Bits(device)) bytes = PairsSwapped(bytes);
    for (const Patch& patch : patches) std::ranges::copy(patch.bytes, bytes.begin() + patch.offset);
    const ConstBytes main = ConstBytes(bytes).first(device.main_bytes);
    const ByteVector old_spare = BytesAt(bytes, device.main_bytes, device.spare_bytes);
    const bool large = device.main_bytes / (device.bus_width / 8) == 2048;
    ByteVector new_spare = spare == Spare::kVersion1   ? V1Spare(main, old_spare, large, pattern, value)
                           : spare == Spare::kVersion2 ? V2Spare(main, old_spare, large, pattern)
                                                       : old_spare;
    std::ranges::copy(new_spare, bytes.begin() + device.main_bytes);
    return Is16Bits(device) ? PairsSwapped(bytes) : bytes;
}

}  // namespace test::mtk_filetrans
