// The interface through which the host drives any algorithm. The host calls by slot: the order
// of the virtual operations here and in the derived interfaces must not change.
#pragma once

#include <array>
#include <cstdint>

#include "include/DeviceRecords.h"
#include "include/FlashProgAPI.h"

class MGAlgorithm : public AlgorithmTypes {
public:
    // Set in the type word of an object that lives in the aligned pool.
    static constexpr uint32_t kInPool = 0x80000000;
    static constexpr uint32_t kTypeMask = 0xFFFF;

    MGAlgorithm(DEVPARMS* parms, const DEVPINS* pins, ALGO_TYPE_E type = ALGO_GENERIC,
                PROG_API_TYPE_E api_type = PROG_API_GENERIC);
    MGAlgorithm(const MGAlgorithm&) = delete;
    MGAlgorithm& operator=(const MGAlgorithm&) = delete;

    virtual void ProgApiPtrSet(ProgAPI* api);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms() { return m_pDevParms; }
    virtual const DEVPINS* GetDevPins() { return m_pDevPins; }
    virtual uint32_t AlgoTypeGet() { return m_AlgoType; }
    virtual PROG_API_TYPE_E APITypeGet() { return m_APIType; }
    virtual void PowerUp();
    virtual void PowerDown();

    // Ends the life of an algorithm in the way its type asks for.
    static void AlgorithmDestruct(MGAlgorithm* algorithm);

protected:
    static constexpr size_t kCompDataReg = 6;
    static constexpr size_t kCompMaskReg = 7;

    ProgAPI* m_pProgAPI = nullptr;
    DEVPARMS* m_pDevParms;
    const DEVPINS* m_pDevPins;
    uint32_t m_AlgoType;
    PROG_API_TYPE_E m_APIType;
    std::array<uint32_t, 8> m_HostRegs{};
};
