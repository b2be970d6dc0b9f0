// The host's programming API. The object lives in the host; the order of the operations is
// the order of its table and must not change.
#pragma once

#include <cstdint>

#include "include/AlgorithmTypes.h"
#include "include/Pins.h"

enum BLOCK_SEL_E : uint32_t {
    BLOCK_SEL_ERASE = 0,
    BLOCK_SEL_PROG = 1,  // program, verify and blank check
};

enum SKT_STATE_E : uint32_t { SKT_STATE_ENABLED = 1, SKT_STATE_DISABLED = 4 };

// Indices for FlashProgAPI::RegAddrGet.
enum REG_INDEX_E : uint32_t {
    REG_SOCKET_OUT = 0,  // four of them: what each socket is sent
    REG_CONTROL = 4,
    REG_MODE_A = 5,
    REG_DUT_STATUS = 6,
    REG_SOCKET_SELECT = 7,
    REG_LINE_DRIVE = 8,
    REG_LINE_MODE = 9,
    REG_VERSION = 12,
    REG_SOCKET_IN = 13,  // four of them: what each socket returned
    REG_ROUTING = 21,
    REG_MODE_B = 26,
};

constexpr uint32_t kParamLowByteFirst = 8;   // ParamFlagGet
constexpr uint32_t kParamUserDataSize = 18;  // ParamStrGet, in decimal

// The most bytes SFDataGet stores.
constexpr uint32_t kMaxSettingDataBytes = 256;

class ProgAPI {
public:
    // Level 0 is off; `last` marks the final call of a sequence.
    virtual void Supply1Set(uint32_t level, bool last) = 0;
    virtual void Supply2Set(uint32_t level, bool last) = 0;
    virtual void Supply3Set(uint32_t level, bool last) = 0;
    virtual void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint32_t, uint32_t) = 0;
    // True when the operator wants the operation stopped.
    virtual bool SysEvtChk() = 0;
    virtual void PinModeSet(PIN_NAME_E pin, PIN_TYPE_E mode, PIN_LEVEL_E idle) = 0;
    virtual void Delay(uint32_t count) = 0;
    virtual void CmdDelay(uint32_t count) = 0;
    virtual uint32_t SktBaseAddrGet() = 0;
    virtual uint32_t GangSktBaseAddrGet() = 0;
    virtual uint32_t CompDataRegGet() = 0;
    virtual uint32_t CompMaskRegGet() = 0;

protected:
    ~ProgAPI() = default;
};

class FlashProgAPI : public ProgAPI {
public:
    virtual uint32_t SingleSktBaseAddrGet() = 0;
    virtual const char* ParamStrGet(uint32_t index) = 0;
    virtual bool ParamFlagGet(uint32_t index) = 0;
    virtual void CtrlPinsSet(uint32_t width, PIN_NAME_E we, PIN_NAME_E re, PIN_NAME_E ale,
                             PIN_NAME_E cle) = 0;
    // Reports failing sockets. Nonzero: go on with the others; 0: the operation has failed.
    virtual uint8_t MisCompare(DEV_OP_E op, uint8_t sockets, uint64_t address, uint16_t data) = 0;
    virtual bool BlockSelGet(BLOCK_SEL_E list, uint64_t block) = 0;
    virtual void BlockSelSet(BLOCK_SEL_E list, uint64_t block, bool on) = 0;
    // 0 restores the host's own timing.
    virtual void AccessTimingSet(uint32_t timing) = 0;
    // Null when the host has no memory left.
    virtual void* MemAlloc(uint32_t bytes) = 0;
    virtual void MemFree(void* memory) = 0;
    // False when the job has no such setting.
    virtual bool SFValueGet(const char* name, uint32_t* value) = 0;
    // Copies a raw setting to *data, which must have room for kMaxSettingDataBytes.
    virtual bool SFDataGet(const char* name, uint8_t** data) = 0;
    virtual void EvtLogPost(const char* line) = 0;
    virtual bool PinValidChk(PIN_NAME_E pin) = 0;
    // Unwinds the running operation as an exception. The text may be null.
    virtual void ExceptionThrow(HOST_ERROR_E code, uint32_t line, const char* file, const char* text) = 0;
    // Sockets go by the operator's number here, 1 to 4.
    virtual void SocketStateSet(SKT_STATE_E state, uint32_t socket) = 0;
    virtual uint32_t CurOpGet() = 0;
    virtual uint32_t SocketActiveGet(uint32_t socket) = 0;
    // Answers the size of the work space, which stays the host's.
    virtual uint32_t WorkSpaceGet(uint8_t** base) = 0;
    // Copies image bytes to *buffer and answers how many there were.
    virtual uint32_t ImageBufGet(uint64_t offset, uint8_t** buffer, uint32_t length) = 0;
    virtual uint32_t RegAddrGet(uint32_t index) = 0;
    virtual void BBReadDoneSet(bool done) = 0;
    virtual void PowerStateSet(bool on) = 0;
    virtual void BlockSelApply() = 0;

protected:
    ~FlashProgAPI() = default;
};
