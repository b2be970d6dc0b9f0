// Sixteen ascending partitions and a fixed bad-block mark. When all are in use, the reserve of the last
// is programmed too, as far as its good blocks go.
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/PartitionMarks.h"
#include "bbm/partition/QmpScheme.h"

namespace {

constexpr QmpVariant kVariant{.missing_setting = 234,
                              .end_too_high = 241,
                              .unknown_width = 320,
                              .map = {.assertions = 479, .confine_reserve = true},
                              .keeps_last_tail = true,
                              .applies_selection = false};

class BBMgr_Marvell : public QmpScheme {
public:
    BBMgr_Marvell(const BB_SCHEME_PARAMS& params, uint32_t bb_mark_offset)
        : QmpScheme(params, bb_mark_offset, kVariant) {}
    ~BBMgr_Marvell() override { DebugPrint("BBMgr_Marvell: dtor\n"); }

private:
    BBmark_code_list BuildMarkCodes() const override {
        return partition_marks::AllOf({0, 5}, m_dev_word_size, m_spare_size);
    }
};

const RegisterScheme<BBMgr_Marvell, 0x69> registration("Marvell File System");

}  // namespace
