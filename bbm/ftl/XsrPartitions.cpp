#include "bbm/ftl/XsrPartitions.h"

#include "platform/Host.h"
#include "platform/Text.h"

namespace xsr {
namespace {

// `read` answers a setting's value, or nothing, which ends the reading. A setting that must be there
// is raised at the line that asks for it.
template <class Reader>
std::optional<PartitionEntry> ReadEntry(uint32_t number, Reader read) {
    const auto field = [&](const char* name, uint32_t& to,
                           ErrorSite site = {__builtin_LINE(), __builtin_FILE()}) {
        const std::optional<uint32_t> value = read(Format("Partition %u %s", number, name).c_str(), site);
        if (value) to = *value;
        return value.has_value();
    };
    PartitionEntry entry{};
    if (!field("ID", entry.id)) return std::nullopt;
    if (!field("Attribute", entry.attribute)) return std::nullopt;
    if (!field("Start", entry.start)) return std::nullopt;
    if (!field("Length", entry.length)) return std::nullopt;
    return entry;
}

void PostEndOfList(const PartitionList& partitions) {
    const uint32_t count = partitions.size();
    Post("Partition info number is %d \n", count);
    if (partitions.empty()) return;
    const PartitionEntry& last = partitions.back();
    Post("Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n", count,
         last.id, last.attribute, last.start, last.length);
}

}  // namespace

PartitionList ReadCountedPartitions() {
    const auto required = [](const char* name, ErrorSite site) { return RequiredSetting(name, site); };
    const uint32_t count = required("NumOfPartEntry", __LINE__);
    if (count > kMaxPartitions) {
        Raise(ERR_ALG_CONFIG, __LINE__, "NumOfPartEntry is %u; the partition page holds at most %u", count,
              kMaxPartitions);
    }
    PartitionList partitions;
    for (uint32_t number = 1; number <= count; ++number) {
        if (const auto entry = ReadEntry(number, required)) partitions.push_back(*entry);
    }
    return partitions;
}

PartitionList ReadPartitionsUpToGap() {
    PartitionList partitions;
    while (partitions.size() < kMaxPartitions) {
        const auto entry =
            ReadEntry(partitions.size() + 1, [](const char* name, ErrorSite) { return Setting(name); });
        if (!entry) {
            PostEndOfList(partitions);
            break;
        }
        partitions.push_back(*entry);
    }
    return partitions;
}

PartitionList PartitionsInBlocks(PartitionList partitions, uint32_t block_main_bytes) {
    for (PartitionEntry& entry : partitions) {
        if (RequiredSetting("Partition Table Format start size", __LINE__) == 0) continue;
        entry.start /= block_main_bytes;
        entry.length /= block_main_bytes;
    }
    return partitions;
}

}  // namespace xsr
