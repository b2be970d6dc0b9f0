// The operations of a flash device. Each one that an algorithm leaves alone raises
// ERR_NOT_SUPPORTED.
#pragma once

#include "include/MGAlgorithm.h"

class FlashAlg : public MGAlgorithm {
public:
    FlashAlg(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, ALGO_TYPE_E type = ALGO_FLASH);

    void ProgApiPtrSet(ProgAPI* api) override;
    void PowerUp() override { Unsupported(28); }
    void PowerDown() override { Unsupported(34); }

    virtual bool IDCheck() { return Unsupported(40) != 0; }
    virtual ALG_RESULT_E BlankCheck() { return UnsupportedResult(47); }
    virtual ALG_RESULT_E Erase() { return UnsupportedResult(54); }
    virtual ALG_RESULT_E Program() { return UnsupportedResult(61); }
    virtual ALG_RESULT_E Protect() { return UnsupportedResult(68); }
    virtual ALG_RESULT_E Verify() { return UnsupportedResult(75); }
    virtual const DEVSECTORS* GetDevSectors() { return m_pDevSectors; }
    virtual uint32_t GetNumSectors() { return m_pDevParms->NumSectors; }
    virtual ALG_RESULT_E Read() { return UnsupportedResult(82); }
    virtual int Function1(void*, int) { return Unsupported(115); }
    virtual int Function2(void*, int) { return Unsupported(124); }
    virtual int Function3(void*, int) { return Unsupported(133); }
    virtual int Op1(void*, int) { return Unsupported(142); }
    virtual int Op2(void*, int) { return Unsupported(151); }
    virtual int Op3(void*, int) { return Unsupported(160); }
    virtual int EraseBlock(int) { return Unsupported(90); }
    virtual int ProgramBlock(int) { return Unsupported(98); }
    virtual int ProtectBlock(int) { return Unsupported(106); }
    virtual ~FlashAlg() = default;

protected:
    // These raise the error; should the host return from it, they answer 0 and ALG_ADDR_FAIL.
    int Unsupported(uint32_t line, const char* header = "FlashAlg");
    ALG_RESULT_E UnsupportedResult(uint32_t line, const char* header = "FlashAlg");

    FlashProgAPI* m_pFlashAPI = nullptr;
    const DEVSECTORS* m_pDevSectors;
};
