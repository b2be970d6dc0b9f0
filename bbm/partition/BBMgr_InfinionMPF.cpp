// Sixteen ascending partitions from the "IMP" settings. On large pages a block is bad only when two
// words near the end of the spare area are marked as well as the first.
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/PartitionMarks.h"
#include "bbm/partition/QmpScheme.h"

namespace {

constexpr QmpVariant kVariant{.family = "IMP",
                              .missing_setting = 189,
                              .line_step = 3,
                              .end_too_high = 200,
                              .unknown_width = 294,
                              .map = {.assertions = 453}};

constexpr uint32_t kSecondMarkByte = 52;

class BBMgr_InfinionMPF : public QmpScheme {
public:
    BBMgr_InfinionMPF(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : QmpScheme(params, bb_mark_offset, kVariant) {}
    ~BBMgr_InfinionMPF() override { DebugPrint("BBMgr_InfinionMPF: dtor\n"); }

private:
    BBmark_code_list BuildMarkCodes() const override {
        if (m_page_size <= 512) return {};
        const uint32_t second = kSecondMarkByte / m_dev_word_size;
        return partition_marks::AllOf({0, second, second + 1}, m_dev_word_size, m_spare_size);
    }
};

const RegisterScheme<BBMgr_InfinionMPF, 0x88> registration("Infinion Multiple Partitions style");

}  // namespace
