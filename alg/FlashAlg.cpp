/*
 * Keeps a second, flash-typed pointer to the host interface; ProgApiPtrSet must set it before
 * Unsupported or UnsupportedResult can report through it, and what those two return matters only
 * if ExceptionThrow comes back.
 */
#include "include/FlashAlg.h"

FlashAlg::FlashAlg(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, ALGO_TYPE_E type)
    : MGAlgorithm(parms, pins, type, PROG_API_FLASH), m_pDevSectors(sectors) {}

void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
    MGAlgorithm::ProgApiPtrSet(api);
    m_pFlashAPI = static_cast<FlashProgAPI*>(api);
}

int FlashAlg::Unsupported(uint32_t line, const char* header) {
    m_pFlashAPI->ExceptionThrow(ERR_NOT_SUPPORTED, line, header,
                                "This algorithm does not offer the operation: the job must not ask for it");
    return 0;
}

ALG_RESULT_E FlashAlg::UnsupportedResult(uint32_t line, const char* header) {
    Unsupported(line, header);
    return ALG_ADDR_FAIL;
}
