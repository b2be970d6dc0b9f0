// For the i.MX51 with pages of 4096 + 224 bytes: plain skipping, the socket's own DpsStructure of four
// pages at the start of each of the four highest good blocks, and a list of its bad blocks in page 0 of
// the block that the structure names last.
#include <algorithm>

#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/bootarea/ImxDpsScheme.h"
#include "bbm/bootarea/LayoutLimits.h"
#include "bbm/ecc/Bch.h"

namespace {

constexpr uint32_t kMainBytes = 4096;
constexpr uint32_t kSpareBytes = 224;
constexpr uint32_t kDpsSignature = 0x400DB1B1;  // B1 B1 0D 40, low byte first

constexpr const char* kMarkerOffsetSetting = "Bad Block Marker Offset";
constexpr uint32_t kLastMarkPosition = 198;

// The controller's unit: a sector, 12 further bytes, and 14 bytes of code over both.
constexpr uint32_t kCoveredBytes = 524;
constexpr uint32_t kUnitBytes = 538;

// What the DpsStructure gets beyond its block numbers:
//
//   40       02 00 00 CB
//   56, 60   1
//   and new codes for its first two units
constexpr Be32 kFixedWord{40};
constexpr uint32_t kFixedValue = 0x020000CB;
constexpr std::array kFlags{Le32{56}, Le32{60}};
constexpr uint32_t kCodedUnits = 2;

// The first unit of the table page. What is not listed stays as in the image.
//
//   0     "BADT", which the image must bring
//   4     the number of bad blocks
//   8     the bad blocks, ascending, as far as they fit below the code
//   524   the code
constexpr std::string_view kTableSignature = "BADT";
constexpr Le32 kTableCount{4};
constexpr Le32 kTableEntries{8};
constexpr uint32_t kMostTableEntries = (kCoveredBytes - kTableEntries.offset) / sizeof(uint32_t);

void PutCode(Bytes units, uint32_t index) {
    const Bytes unit = Slice(units, index * kUnitBytes, kUnitBytes);
    PutBytes(unit, kCoveredBytes, ecc::ECC_Skip_MX51_14BYTE(unit.first(kCoveredBytes)));
}

void EnterBadBlocks(Bytes page, BadBlockList bad) {
    kTableCount.Put(page, bad.size());
    for (uint32_t k = 0; k < std::min<uint32_t>(bad.size(), kMostTableEntries); ++k)
        kTableEntries.At(k).Put(page, bad[k].blk);
    PutCode(page, 0);
}

// One report for each wrong byte. Answers like ReportSocket.
bool ReportWrongSignature(uint32_t socket, ConstBytes page) {
    for (uint32_t k = 0; k < kTableSignature.size(); ++k) {
        if (HasText(page, k, kTableSignature.substr(k, 1))) continue;
        if (ReportSocket(socket, "BBT Signature is not correct in SKT%d", OperatorNumber(socket)))
            return true;
    }
    return false;
}

// Where in the spare area the setting puts the factory mark.
std::optional<uint32_t> MarkOffsetFor(std::optional<uint32_t> setting) {
    if (setting == 0U) return 0;
    if (setting == 2U) return 96;
    if (setting == 3U) return 183;
    return std::nullopt;
}

class BBMgr_Skip_MX51 : public ImxDpsScheme {
public:
    BBMgr_Skip_MX51(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : ImxDpsScheme(params, bb_mark_offset, {.pages = 4, .unit_bytes = kUnitBytes}) {
        DebugPrint("page pattern: %d + %d\n", m_mainarea_sz_bytes, m_spare_sz_bytes);
        const auto offset = MarkOffsetFor(Setting(kMarkerOffsetSetting));
        if (!offset) return;
        if (m_page_size != kMainBytes)
            Raise(ERR_ALG_CONFIG, __LINE__, "Invalid setting for \"BB Marker Offset\"");
        m_bb_mark_offset = *offset;
    }
    ~BBMgr_Skip_MX51() override { DebugPrint("BBMgr_Skip_MX51: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        CheckPageSize();
        SetUpMaps();
        // Both bounds stay as the host has them: block DataEnd() and the first structure block.
        DeselectBlocks(DataEnd() + 1, FirstStructureBlock());
        SelectBlocks(FirstStructureBlock() + 1, m_dev_blocks);
        Host().BlockSelApply();

        if (!ReadStructure()) CompareWordOutOfWorkspace(kDpsSignature, 0);
        ReadEntries();
        FindTableBlock();
        BuildMarkCodes();
        m_page_buf =
            SocketPages(m_page_sz_bytes, 1, {ERR_ALG_CONFIG, __LINE__, "No Enough memory allocated\n"});
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const ConstBytes image_page = ImagePage(blk, page, img);
        if (IsStructurePage(blk, page)) return StructurePage(page);
        return blk == m_bbt_blk && page == 0 ? TablePage(image_page) : PageData::Common(image_page);
    }

    bool HasSpecialBBmark() override { return true; }
    const BBmark_code_list* GetSpecialBBmark() override { return &m_bbmark_codes; }

private:
    void CheckPageSize() const {
        if (m_mainarea_sz_bytes == kMainBytes && m_spare_sz_bytes == kSpareBytes) return;
        DebugPrint("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
        Raise(ERR_ADDRESS_RANGE, __LINE__, "Pages have %u + %u bytes; this scheme needs %u + %u",
              m_mainarea_sz_bytes, m_spare_sz_bytes, kMainBytes, kSpareBytes);
    }

    // The first byte that differs ends the job.
    void CompareWordOutOfWorkspace(uint32_t value, uint32_t offset) const {
        const ConstBytes word = ConstSlice(WorkSpaceBytes(), offset, sizeof(value));
        for (uint32_t i = 0; i < word.size(); ++i) {
            if (word[i] == uint8_t(value >> 8 * i)) continue;
            Post("Wrong DPS Signature in data file");
            DebugPrint("Wrong DPS Signature.\n");
            Raise(ERR_ADDRESS_RANGE, __LINE__,
                  "Wrong DPS Signature in data file: the image must carry the boot ROM's structure, which "
                  "starts with 0x%08X",
                  value);
        }
    }

    // The last entry that is followed by one with block 0, whatever their kinds.
    void FindTableBlock() {
        for (uint32_t j = 1; j < kNumEntries; ++j) {
            if (m_dps_entry[j].block == 0 && m_dps_entry[j - 1].block != 0)
                m_bbt_blk = m_dps_entry[j - 1].block;
        }
    }

    // The special mark lies at the setting's own value, not at the offset that the value stands for.
    void BuildMarkCodes() {
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            Raise(ERR_ALG_CONFIG, __LINE__, "device data width specified neither 16 nor 8!?");
        const uint32_t position =
            SettingIsOn("Special BB Mark Valid") ? Setting(kMarkerOffsetSetting).value_or(0) : 0;
        layout_limits::RequireAtMost(kMarkerOffsetSetting, position,
                                     std::min(kLastMarkPosition, m_spare_size - 1));
        m_bbmark_codes = MarkCodesAt(WholeWordAndCode(m_dev_word_size), {0, position});
    }

    void Seal(Bytes structure) const override {
        kFixedWord.Put(structure, kFixedValue);
        for (const Le32 flag : kFlags) flag.Put(structure, 1);
        for (uint32_t unit = 0; unit < kCodedUnits; ++unit) PutCode(structure, unit);
    }

    // A socket without bad blocks gets the image's page, unchecked.
    PageData TablePage(ConstBytes image_page) {
        PageData data = PageData::ForEachSocket(OnAllSockets(image_page));
        for (const uint32_t socket : kSockets) {
            if (m_bad_blk_list[socket].empty()) continue;
            if (ReportWrongSignature(socket, image_page)) break;
            const Bytes page = m_page_buf.CopyOf(image_page, socket);
            EnterBadBlocks(page, m_bad_blk_list[socket]);
            data.Set(socket, page);
        }
        return data;
    }

    BBmark_code_list m_bbmark_codes;
    uint32_t m_bbt_blk = 0;
    SocketPages m_page_buf;
};

const RegisterScheme<BBMgr_Skip_MX51, 0xB1> registration("Skip_MX51");

}  // namespace
