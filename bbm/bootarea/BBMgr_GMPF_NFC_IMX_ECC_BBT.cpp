// For the i.MX31 NAND controller: partitions, and the socket's own bad-block table written over the start
// of the image's page 0 of the last block. There is no mirror.
#include <utility>

#include "bbm/Bbt2BitPage.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/bootarea/LayoutLimits.h"
#include "bbm/bootarea/NfcTableScheme.h"
#include "bbm/ecc/Hamming.h"

namespace {

// The table page. S is a quarter of the main area in bus words.
//
//   0        the two-bit table; the image has the signature here instead
//   S        "Bbt0" and the version
//   S + 6    the code of bytes 0 to 511, as they are before either code goes in
//   S + 9    the code of the three bytes at S
//   S + 11   as in the image
//
// On a 16-bit device the pairs are exchanged first; the codes are of that page, and go in as they are.
constexpr Le24 kSectorCode{6};
constexpr Le16 kSignatureCode{9};
constexpr uint32_t kCodedSignatureBytes = 3;

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public NfcTableScheme {
public:
    using NfcTableScheme::NfcTableScheme;

    void Initialize() override {
        Post("BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s", BuildDate(), BuildTime());
        BadBlockMgr::Initialize();
        AllocateBuffers({ERR_NO_MEMORY});
        ReadPartitions();
        for (uint32_t n = 0; n < m_partitions.size(); ++n)
            layout_limits::RequireDataOnDevice(m_partitions[n], n + 1, m_dev_blocks);
        Select(m_partitions);
        m_table_blk_erased = Host().BlockSelGet(BLOCK_SEL_ERASE, LastBlock());
        m_table_blk_programmed = IsSelected(LastBlock());
        if (m_table_blk_programmed) CheckTableFits();
        if (m_table_blk_programmed) CheckImageHasTable();
        BuildMarkCodes();
    }

    // The table page is the image's own, so a missing signature shows now, before anything is erased.
    void CheckImageHasTable() const {
        std::vector<uint8_t> page(m_page_sz_bytes);
        if (TryReadImage(ImageOffset(LastBlock(), 0), page) && HasMainSignature(page, 0)) return;
        Post("BB-TABLE not found in image.bin - %d", 0);
        Raise(ERR_ALG_INTERNAL, __LINE__, "Bbt0 Signature not found in image.bin");
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        const ConstBytes image_page = ImagePage(blk, page, img);
        // A block that was pre-programmed on the last set is selected again at the end of the power-up.
        if (blk == LastBlock() && m_table_blk_disabled) return PageData::None();
        if (blk != LastBlock() || page != 0) return PageData::Common(image_page);

        if (!HasMainSignature(image_page, 0)) {
            Post("BB-TABLE not found in image.bin - %d", page);
            Raise(ERR_ALG_INTERNAL, __LINE__, "Bbt0 Signature not found in image.bin");
        }
        CheckTableFits();  // an old table may have had this block selected after all
        for (const uint32_t socket : kSockets)
            BuildTablePage(m_bbt_page.CopyOf(image_page, socket), m_bad_blk_list[socket]);
        return m_bbt_page.Data();
    }

    // An old table can disable the table block for its own set of devices only.
    void BB_InitialHandleBBMark() override {
        NfcTableScheme::BB_InitialHandleBBMark();
        if (!std::exchange(m_table_blk_disabled, false)) return;
        Host().BlockSelSet(BLOCK_SEL_ERASE, LastBlock(), m_table_blk_erased);
        Host().BlockSelSet(BLOCK_SEL_PROG, LastBlock(), m_table_blk_programmed);
        Host().BlockSelApply();
    }

private:
    uint32_t TableBytes() const { return m_page_size / 4; }
    bool HasTablePartition() const override { return true; }
    const char* PreProgLogPrefix() const override { return "GMPF_NFC_IMX_ECC- "; }

    bool ShouldPostPartitions() override {
        ReadDebugLevel();
        return alg_debug != 0;
    }

    // Settings

    void ReadDebugLevel() { alg_debug = Setting(kDebugSetting).value_or(alg_debug); }

    void CheckPartition(const Partition& partition, const Partition* previous) const override {
        if (partition.end < partition.start)
            Raise(ERR_ALG_CONFIG, __LINE__, "Partition Start address exceeds end address.");
        if (previous != nullptr && partition.IsPartitionUsed() && partition.start <= previous->end)
            Raise(ERR_ALG_CONFIG, __LINE__, "Partition overlap.");
    }

    void CheckTableFits() const {
        layout_limits::RequireAtMost("The number of blocks", m_dev_blocks,
                                     TableBytes() * Bbt2BitPage::kBlocksPerByte);
    }

    // Writing the table

    void BuildTablePage(Bytes page, BadBlockList bad) {
        const Bytes table = page.first(TableBytes());
        const Bytes behind = page.subspan(TableBytes());
        FillBytes(table, kErased);
        Bbt2BitPage::MarkBadBlocks(table, bad);
        PutSignature(behind, 0, Bbt2BitPage::kMainSignature);
        BBMgr_SwapEndian(page);
        kSectorCode.Put(behind, ecc::make_ecc_512byte(Sector(page, 0)));
        kSignatureCode.Put(behind, ecc::make_ecc_3byte(behind.first(kCodedSignatureBytes)));
    }

    // Reading old tables

    uint32_t TableByteOffset(uint32_t index) const override { return index; }

    void StartSearch(uint32_t i) override {
        if (i == 0) Post("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", i, m_page_size);
        ReadDebugLevel();
    }

    bool IsMainTable(ConstBytes page, uint32_t socket, uint32_t i) const override {
        const bool found = HasMainSignature(page, TableBytes());
        if (found && alg_debug > 1) PostSignatureFound(socket, i);
        return found;
    }

    void OnTableMarksItsOwnBlock(uint32_t socket, uint32_t i) override {
        if (alg_debug == 0) return;
        m_table_blk_disabled = alg_debug == 1;
        SwitchTableBlock(!m_table_blk_disabled, socket, i);
    }

    uint32_t alg_debug = 0;
    // The last block in the host's two lists, as Initialize left them.
    bool m_table_blk_erased = false;
    bool m_table_blk_programmed = false;
    bool m_table_blk_disabled = false;
};

const RegisterScheme<BBMgr_GMPF_NFC_IMX_ECC_BBT, 0xAD> registration("Generic MPF NFC_IMX_ECC & BBT");

}  // namespace
