// Generic Multiple Partition for a NAND controller that keeps data in the factory mark's place and
// looks for the mark further on. Bad blocks are filled with zeros, so that it finds one there.
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/BBMgr_GenericMPF.h"
#include "bbm/partition/PartitionMarks.h"

namespace {

constexpr uint32_t kControllerMarkByte = 53;
constexpr uint32_t kControllerMarkWord = 5;

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    BBMgr_NFC_ECC_Multiple_Parition(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : BBMgr_GenericMPF(params, bb_mark_offset) {
        partition_marks::CheckBusWidth(m_dev_word_size, 114);
        const uint32_t position = m_dev_word_size == 1 ? kControllerMarkByte : kControllerMarkWord;
        m_nfc_bbmark_codes = partition_marks::AllOf({0, position}, m_dev_word_size, m_spare_size);
    }

    bool FillBadBlocksWithZeros() override { return true; }
    bool HasSpecialBBmark() override { return true; }
    const BBmark_code_list* GetSpecialBBmark() override { return &m_nfc_bbmark_codes; }

private:
    BBmark_code_list m_nfc_bbmark_codes;
};

const RegisterScheme<BBMgr_NFC_ECC_Multiple_Parition, 0x81> registration("NFC MPF");

}  // namespace
