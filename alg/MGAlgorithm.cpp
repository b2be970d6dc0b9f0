/*
 * Holds what algorithms share: the device records, the host pointer, the socket addresses and the
 * supply levels. ProgApiPtrSet has to come before Initialize, PowerUp and PowerDown, since they
 * reach the hardware through that pointer; of these, only Initialize tolerates its absence.
 * AlgorithmDestruct ends an object's life by its type code, because heap and pool objects must be
 * released differently.
 */
#include "include/MGAlgorithm.h"

#include <memory>

#include "include/FlashAlg64.h"
#include "platform/LM_Phapi.h"
#include "platform/Text.h"

namespace {

void DestroyPagingAlgorithm(FlashAlg64* algorithm, bool in_pool) {
    if (!in_pool) return std::default_delete<FlashAlg64>()(algorithm);
    DebugPrint("MGAlg Destruct: manual delete from LM_Phapi buffer\n");
    LM_Phapi::PoolDelete(algorithm);
}

}  // namespace

MGAlgorithm::MGAlgorithm(DEVPARMS* parms, const DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E api_type)
    : m_pDevParms(parms), m_pDevPins(pins), m_AlgoType(type), m_APIType(api_type) {
    DebugPrint("MGAlgorithm Constructed\n");
}

void MGAlgorithm::ProgApiPtrSet(ProgAPI* api) {
    m_pProgAPI = api;
    // The cast holds only for an interface that really is a FlashProgAPI; the API type given to
    // the constructor vouches for that.
    if (APITypeGet() == PROG_API_FLASH) LM_Phapi::LMRegisterAPI(static_cast<FlashProgAPI*>(api));
}

void MGAlgorithm::Initialize() {
    if (m_pProgAPI == nullptr) return;
    const uint32_t single = m_pProgAPI->SktBaseAddrGet();
    const uint32_t gang = m_pProgAPI->GangSktBaseAddrGet();
    m_HostRegs = {
        single, gang, single, gang, single, gang, m_pProgAPI->CompDataRegGet(), m_pProgAPI->CompMaskRegGet()};
    DebugPrint("MGAlgorithm Initialized\n");
}

void MGAlgorithm::PowerUp() {
    m_pProgAPI->Supply1Set(m_pDevParms->Supply1Level, true);
    m_pProgAPI->Supply2Set(m_pDevParms->Supply2Level, true);
    m_pProgAPI->Supply3Set(m_pDevParms->Supply3Level, true);
}

void MGAlgorithm::PowerDown() {
    m_pProgAPI->Supply1Set(0, true);
    m_pProgAPI->Supply2Set(0, true);
    m_pProgAPI->Supply3Set(0, true);
}

void MGAlgorithm::AlgorithmDestruct(MGAlgorithm* algorithm) {
    if (algorithm == nullptr) return;
    // Flag bits such as kInPool are masked off, so a pooled and a heap object of one type reach
    // the same case. The type code must match the real class, as the casts are unchecked.
    switch (algorithm->AlgoTypeGet() & kTypeMask) {
        case ALGO_FLASH_3:
        case ALGO_FLASH_4: return std::default_delete<FlashAlg>()(static_cast<FlashAlg*>(algorithm));
        case ALGO_STDNAND:
        case ALGO_PAGING_8:
        case ALGO_PAGING_9:
            return DestroyPagingAlgorithm(static_cast<FlashAlg64*>(algorithm),
                                          (algorithm->m_AlgoType & kInPool) != 0);
        case ALGO_PAGING_6:
            // This type's pool bit means nothing, but pool memory must never reach the heap.
            return DestroyPagingAlgorithm(static_cast<FlashAlg64*>(algorithm), LM_Phapi::IsInPool(algorithm));
        default: return;
    }
}
