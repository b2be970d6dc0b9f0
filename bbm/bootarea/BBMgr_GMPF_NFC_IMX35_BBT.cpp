// For the i.MX35 NAND controller: partitions, and the socket's own bad-block table in page 0 of the last
// block, mirrored in the block before. With "BBT Enabled" the image brings its tables itself.
#include <algorithm>

#include "bbm/Bbt2BitPage.h"
#include "bbm/HostServices.h"
#include "bbm/SchemeRegistry.h"
#include "bbm/bootarea/LayoutLimits.h"
#include "bbm/bootarea/NfcTableScheme.h"
#include "bbm/ecc/ReedSolomon.h"

namespace {

using Bbt2BitPage::kBlocksPerSector;
using Parity = ecc::Code<9>;

// A table page is two chunks, and 0xFF wherever nothing is listed.
//
//   0      the two-bit table of blocks 0 to 2047
//   512    "Bbt0" in the main copy, "1tbB" in the mirror, and the version
//   519    the parity of chunk 0
//   528    the two-bit table of blocks 2048 to 4095
//   1047   the parity of chunk 1
//
// On a 16-bit device the pairs are exchanged first; the parities are of that page, and go in as they are.
constexpr uint32_t kTableChunks = 2;
constexpr uint32_t kSignatureAt = 512;

struct TableCopy {
    std::string_view signature;
    Parity empty_parity;  // of chunk 0 without a bad block: the known answer for the encoder
};

// From the last block downward.
constexpr std::array<TableCopy, 2> kCopies{{
    {Bbt2BitPage::kMainSignature, {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}},
    {Bbt2BitPage::kMirrorSignature, {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}},
}};

Parity ComputeNFC_ECC_IMX35(Bytes page, uint32_t chunk) {
    return ecc::NfcRs9Ecc(Chunk(page, chunk).whole);
}

Parity PutParity(Bytes page, uint32_t chunk) {
    const Parity parity = ComputeNFC_ECC_IMX35(page, chunk);
    PutBytes(Chunk(page, chunk).whole, ecc::kNfcCoveredBytes, parity);
    return parity;
}

void PostParity(const char* label, const Parity& parity) {
    std::string line = label;
    for (const uint8_t byte : parity) line += Format(" %X", byte);
    Post("%s", line.c_str());
}

class BBMgr_GMPF_NFC_IMX35_BBT : public NfcTableScheme {
public:
    using NfcTableScheme::NfcTableScheme;

    void Initialize() override {
        m_bbt_enabled = Setting("BBT Enabled").value_or(0);
        m_debug = Setting(kDebugSetting).value_or(1);
        Post("BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d", BuildDate(), BuildTime(),
             m_bbt_enabled, m_debug);
        BadBlockMgr::Initialize();
        AllocateBuffers({ERR_ALG_CONFIG, __LINE__, "Malloc is not successful."});
        ReadPartitions();
        Select(Selection());
        if (BuildsTables() && (IsSelected(LastBlock()) || IsSelected(LastBlock() - 1))) CheckTableFits();
        BuildMarkCodes();
    }

    PageData PageDataGet(uint32_t blk, uint32_t page, const ImagePageInfo& img) override {
        PageData data = BadBlockMgr::PageDataGet(blk, page, img);
        const uint32_t copy = LastBlock() - blk;
        if (copy >= kCopies.size() || page != 0) return data;
        Post("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", blk, page, m_page_sz_bytes, m_bbt_enabled);
        if (!BuildsTables()) return data;

        CheckTableFits();  // an old table may have had this block selected after all
        for (const uint32_t socket : kSockets)
            data.Set(socket, TakesPart(socket) ? BuildTablePage(socket, copy) : data.For(socket));
        if (m_debug > 0) {
            Post("Added BB-TABLE in image.bin %d %d %x %x", blk, page, data.For(0)[kSignatureAt],
                 data.For(0)[kSignatureAt + 1]);
        }
        return data;
    }

private:
    bool BuildsTables() const { return m_bbt_enabled == 0; }
    bool HasTablePartition() const override { return BuildsTables(); }
    bool ShouldPostPartitions() override { return true; }
    const char* PreProgLogPrefix() const override { return ""; }

    // Settings

    void CheckPartition(const Partition& partition, const Partition* previous) const override {
        if (partition.end == kNoBlock) return;
        if (partition.end < partition.start)
            Raise(ERR_ALG_CONFIG, __LINE__, "Partition Start address exceeds end address.");
        if (partition.Size() < partition.length)
            Raise(ERR_ALG_CONFIG, __LINE__, "Partition length exceeds partition size.");
        if (previous != nullptr && partition.start <= previous->end)
            Raise(ERR_ALG_CONFIG, __LINE__, "Partition overlap.");
    }

    // The table partition fills from its end downward.
    Partitions Selection() const {
        Partitions selection = m_partitions;
        if (!HasTablePartition()) return selection;
        layout_limits::RequireAtLeast("The number of partitions in use", selection.size(), 1);
        selection.back().start += selection.back().Reserve();
        return selection;
    }

    void CheckTableFits() const {
        layout_limits::RequireAtMost("The number of blocks", m_dev_blocks, kTableChunks * kBlocksPerSector);
        layout_limits::RequireAtLeast("The number of bytes in a page", m_page_sz_bytes,
                                      kTableChunks * kChunkBytes);
    }

    // Writing tables

    uint32_t TableByteOffset(uint32_t index) const override {
        return index < kSectorBytes ? index : index + kChunkSpareBytes;
    }

    ConstBytes BuildTablePage(uint32_t socket, uint32_t copy) {
        const Bytes page = m_bbt_page.Erased(socket);
        PutSignature(page, kSignatureAt, kCopies[copy].signature);
        CheckEncoder(ComputeNFC_ECC_IMX35(page, 0), kCopies[copy].empty_parity);
        EnterBadBlocks(page, socket, copy);
        BBMgr_SwapEndian(page);

        const Parity first = PutParity(page, 0);
        if (m_debug > 1) PostParity("ecc-tbl0Check", first);
        const Parity second = PutParity(page, 1);
        if (m_debug > 0) PostParity("ecc-tbl1Check", second);
        return page;
    }

    void CheckEncoder(const Parity& computed, const Parity& known) const {
        if (m_debug > 0) PostParity("ecc-SanityChk", computed);
        for (uint32_t j = 0; j < known.size(); ++j) {
            if (computed[j] == known[j]) continue;
            Post("BB-TABLE ECC Calculation Error! %X %X %X ", j, known[j], computed[j]);
            Raise(ERR_ALG_INTERNAL, __LINE__, "Bbt0 Signature has wrong ECC value.");
        }
    }

    void EnterBadBlocks(Bytes page, uint32_t socket, uint32_t copy) const {
        for (const BadBlkTable& entry : m_bad_blk_list[socket]) {
            const uint32_t offset = TableByteOffset(entry.blk / Bbt2BitPage::kBlocksPerByte);
            const uint32_t field = entry.blk % Bbt2BitPage::kBlocksPerByte;
            Bbt2BitPage::SetEntry(Slice(page, offset, 1), field, Bbt2BitPage::kBad);
            if (m_debug <= 1) continue;
            Post("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", OperatorNumber(socket), copy + 1,
                 entry.blk, offset, page[offset], field);
        }
    }

    // Reading old tables

    void StartSearch(uint32_t i) override {
        const auto post = [&] {
            Post("GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", i, SearchedBlock(i),
                 m_page_size);
        };
        if (m_debug > 0 && i == 0) post();
        if (m_debug > 2 && i < 10) post();
    }

    bool IsMainTable(ConstBytes page, uint32_t socket, uint32_t i) const override {
        const bool found = HasMainSignature(page, kSignatureAt);
        if (m_debug > 1) {
            Post("GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x", socket,
                 SearchedBlock(i), i, m_page_size, ActiveDUTMaskGet(), socket, page[kSignatureAt],
                 page[kSignatureAt + 1]);
        }
        if (found && m_debug > 0) PostSignatureFound(socket, i);
        return found;
    }

    void OnTableMarksItsOwnBlock(uint32_t socket, uint32_t i) override {
        if (m_debug > 0) SwitchTableBlock(true, socket, i);
    }

    uint32_t m_bbt_enabled = 0;
    uint32_t m_debug = 1;
};

const RegisterScheme<BBMgr_GMPF_NFC_IMX35_BBT, 0xDC> registration("Generic MPF NFC BBT ECC");

}  // namespace
