// The load module's platform object: the registered host, the controller board, the programmer's
// general registers and the pool in which the long-lived objects are built.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "include/FlashProgAPI.h"
#include "include/Sockets.h"
#include "platform/Controller.h"

class LM_Phapi {
public:
    static constexpr uint32_t kPoolBytes = 14336;
    static constexpr uint32_t kMaxPoolEntries = 13;
    // The pool rounds to 4 bytes only. Its objects stay aligned because each is a multiple of this.
    static constexpr uint32_t kPoolAlignment = 8;
    // The share of the algorithm and the FPGA layer; the scheme may have the rest.
    static constexpr uint32_t kPoolBytesForAlgorithm = 1536;
    static constexpr int kHostWaitStates = -1;

    static inline FlashProgAPI* m_flashapi_p = nullptr;
    static inline bool m_initialized = false;

    // The state of a freshly loaded module, and the clean-up when it ends.
    static void StaticInit();
    static void StaticFini();

    static void LMRegisterAPI(FlashProgAPI* api) { m_flashapi_p = api; }
    // theLM_Phapi, initialised if it was not yet. Needs a registered host. Inline, as the chip enable
    // of every page asks for the active sockets.
    static LM_Phapi& Get();
    void Initialize();

    // Without a host the error is printed, and the call returns.
    static void ExceptionThrow(HOST_ERROR_E code, uint32_t line, const char* file, const char* text);

    // The pool is last in, first out: AlignedBufFree releases the newest entry whatever it is given.
    // Null only when the pool is full and there is no host to raise the error to.
    static void* AlignedBufGet(uint32_t size);
    static void AlignedBufFree(void* memory);
    static bool IsInPool(const void* memory);
    static uint32_t PoolEntries();

    template <class T, class... Args>
    static T* PoolNew(Args&&... args) {
        static_assert(alignof(T) == kPoolAlignment);
        std::unique_ptr<void, void (*)(void*)> entry(AlignedBufGet(sizeof(T)), AlignedBufFree);
        if (!entry) return nullptr;
        T* object = ::new (entry.get()) T(std::forward<Args>(args)...);
        static_cast<void>(entry.release());
        return object;
    }

    template <class T>
    static void PoolDelete(T* object) {
        object->~T();
        AlignedBufFree(object);
    }

    // kHostWaitStates restores what Initialize found.
    void SetFPGAAccessWS(int wait_states) const;

    // The sockets that take part, by index, and the same by the operator's numbers (bit 0 = socket 1).
    SocketMask ActiveDUTMaskGet() const { return m_dut_status.Read() >> kActiveShift; }
    uint16_t ActiveSocketMaskGet() const;
    // These answer whether single-socket mode is on.
    bool ActiveReadDUTGet(uint32_t* dut) const;
    bool ActiveReadSocketGet(uint32_t* socket) const;
    void SetGangSktMode(SocketMask sockets) const;
    void SetSingleSktMode(uint32_t dut) const;

    void SetNandLegacyMode(bool on) const;
    void EnableHWByteSwap(bool on) const;
    void EnableAddressShift(bool on) const;
    void Set32BitAddressShift(uint32_t shift) const;
    void SetGNGWSBit(bool on) const;
    void ScopePinSet(bool on) const;
    void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E frequency) const;

    uint16_t FPGAVerGet() const { return m_version.Read(); }
    uint32_t SingleSktBaseAddrGet() const { return m_single_base; }
    uint32_t GangSktBaseAddrGet() const { return m_gang_base; }
    bool DebugToEvtLog() const { return m_DebugToEvtLog; }
    uint32_t ClockMS();

private:
    // The DUT status register's field of active sockets.
    static constexpr uint32_t kActiveShift = 12;

    void DetermineBoardType();
    controller::Reg32 FpgaOptionRegister() const;

    int m_FpgaWaitStates = 8;
    int m_BoardType = 0;
    controller::Reg16 m_dut_status;
    controller::Reg16 m_mode_a;
    controller::Reg32 m_line_drive;
    controller::Reg32 m_routing;
    controller::Reg16 m_mode_b;
    controller::Reg32 m_version;
    controller::Reg16 m_scope_pin;
    uint32_t m_single_base = 0;
    uint32_t m_gang_base = 0;
    bool m_DebugToEvtLog = false;
    uint32_t m_last_microseconds = 0;
    uint32_t m_wrapped_milliseconds = 0;
};

extern LM_Phapi theLM_Phapi;

inline LM_Phapi& LM_Phapi::Get() {
    if (!m_initialized) theLM_Phapi.Initialize();
    return theLM_Phapi;
}

// Entry points for code without an object. Each initialises the platform object when needed.
extern "C" {
void ExcErrorMsg(HOST_ERROR_E code, uint32_t line, const char* file, const char* text);
SocketMask ActiveDUTMaskGet();
uint16_t ActiveSocketMaskGet();
uint32_t SingleSktBaseAddrGet();
uint32_t GangSktBaseAddrGet();
void ScopePinSet(bool on);
bool SysEvtChk();
}
