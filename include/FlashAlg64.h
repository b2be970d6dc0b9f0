// A flash algorithm that is handed its image window by window.
#pragma once

#include "include/FlashAlg.h"

class AlgImagePaging {
public:
    virtual ~AlgImagePaging() = default;
    virtual ALG_RESULT_E Program(ImagePageInfo& img) = 0;
    virtual ALG_RESULT_E Verify(ImagePageInfo& img) = 0;
    virtual ALG_RESULT_E VerifySecProt() = 0;
    virtual ALG_RESULT_E Read(ImagePageInfo& img) = 0;
    virtual bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
        if (out != nullptr) *out = nullptr;
        return query == AlgorithmTypes::ALG_SUPPORT_PAGING;
    }
};

class Alg64 {
public:
    Alg64(const DEVSECTORGROUPS* groups, const DEVPARMS_64* parms) : m_pGroups(groups), m_pParms64(parms) {}

    virtual const DEVSECTORGROUPS* GetDevSectorGroups() { return m_pGroups; }
    virtual const DEVPARMS_64* GetDevParms64() { return m_pParms64; }
    virtual ~Alg64() = default;

private:
    const DEVSECTORGROUPS* m_pGroups;
    const DEVPARMS_64* m_pParms64;
};

// The host converts its MGAlgorithm pointer to this class to reach the paging operations.
class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    FlashAlg64(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, ALGO_TYPE_E type,
               const DEVSECTORGROUPS* groups = nullptr, const DEVPARMS_64* parms64 = nullptr)
        : FlashAlg(parms, pins, sectors, type), Alg64(groups, parms64) {}

    using FlashAlg::Program;
    using FlashAlg::Read;
    using FlashAlg::Verify;

    virtual ALG_RESULT_E ReadSecProt() { return UnsupportedResult(96, kHeader); }

    void PowerUp() override { Unsupported(27, kHeader); }
    void PowerDown() override { Unsupported(33, kHeader); }
    bool IDCheck() override { return Unsupported(39, kHeader) != 0; }
    ALG_RESULT_E BlankCheck() override { return UnsupportedResult(46, kHeader); }
    ALG_RESULT_E Erase() override { return UnsupportedResult(53, kHeader); }
    ALG_RESULT_E Program(ImagePageInfo&) override { return UnsupportedResult(60, kHeader); }
    ALG_RESULT_E Protect() override { return UnsupportedResult(67, kHeader); }
    ALG_RESULT_E Verify(ImagePageInfo&) override { return UnsupportedResult(74, kHeader); }
    ALG_RESULT_E Read(ImagePageInfo&) override { return UnsupportedResult(81, kHeader); }
    ALG_RESULT_E VerifySecProt() override { return UnsupportedResult(90, kHeader); }
    int EraseBlock(int) override { return Unsupported(108, kHeader); }
    int ProgramBlock(int) override { return Unsupported(116, kHeader); }
    int ProtectBlock(int) override { return Unsupported(124, kHeader); }
    int Function1(void*, int) override { return Unsupported(133, kHeader); }
    int Function2(void*, int) override { return Unsupported(142, kHeader); }
    int Function3(void*, int) override { return Unsupported(151, kHeader); }
    int Op1(void*, int) override { return Unsupported(160, kHeader); }
    int Op2(void*, int) override { return Unsupported(169, kHeader); }
    int Op3(void*, int) override { return Unsupported(178, kHeader); }

private:
    static constexpr const char* kHeader = "FlashAlg64";
};
