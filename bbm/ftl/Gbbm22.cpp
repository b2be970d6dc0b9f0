#include "bbm/ftl/Gbbm22.h"

#include "bbm/HostServices.h"

namespace xsr {
namespace {

constexpr Variant kGbbm22{.most_bad_blocks = 2 * kMapSectorEntries,
                          .code = LargePageCode::kAsComposed,
                          .reads_special_blocks = false};
constexpr Kind kEpia = kOwnPage;

// Whatever the setting does not supply is 0xFF.
void ReadDataSetting(const char* name, Bytes to) {
    std::array<uint8_t, kMaxSettingDataBytes + 1> buffer{};
    buffer.fill(kErased);
    uint8_t* data = buffer.data();
    Host().SFDataGet(name, &data);
    PutBytes(to, 0, ConstSlice(buffer, 0, to.size()));
}

}  // namespace

Gbbm22::Gbbm22(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
    : Scheme(params, bb_mark_offset, kGbbm22) {}

void Gbbm22::Initialize() {
    InitializePartInfo();
    InitializePool();
    TakeBuffers(WorkSpace(uint64_t{kPages} * m_page_sz_bytes));
    ReadAreaStarts();
    PostUnlockedStart();
    ReadEpia();
    CheckAreas();
    SelectSixSpecialBlocks();
}

void Gbbm22::ReadEpia() {
    m_EpiaId = SFValueGetPrivate("EPIAID", __LINE__);
    m_EpiaSize = SFValueGetPrivate("EPIASize", __LINE__);
    ReadDataSetting("EPIAInf1", Bytes(m_EpiaInfo).first(kEpiaInfoBytes / 2));
    ReadDataSetting("EPIAInf2", Bytes(m_EpiaInfo).last(kEpiaInfoBytes / 2));
}

void Gbbm22::PutOwnSectors(uint32_t socket) {
    PartInfoPage(Page(socket, kPartitionTable), PartitionVersion::kGbbm22, m_partitions);
    EpiaPage(Page(socket, kEpia), m_EpiaId, m_EpiaSize, m_EpiaInfo);
}

std::optional<Contents> Gbbm22::ContentsOf(Special special) const {
    if (m_page_size == 2048) {
        if (special == kFirstUpcb) return Contents{kUnlockedHeader, kEpia, kUnlockedMap};
        if (special == kSecondUpcb) return Contents{kSecondUnlockedHeader, kEpia, kUnlockedMap};
    }
    return Scheme::ContentsOf(special);
}

}  // namespace xsr
