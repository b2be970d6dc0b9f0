// The records that describe one NAND part. The host reads some of them, so their layout on the
// 32-bit controller is fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "include/Pins.h"

// DEVPARMS::BBMarkSpec: with this bit the low byte is the factory mark's offset in the spare area.
constexpr uint32_t BBMARK_OFFSET_GIVEN = 0x8000;

// DEVPARMS::OptionFlags
enum OPTION_FLAG_E : uint32_t {
    OPT_TWO_BYTE_READ = 1U << 0,         // 0x00, address, 0x30
    OPT_REPEAT_READ_CONFIRM = 1U << 4,   // as above; 0x30 again after the status, 8-bit data unbroken
    OPT_MASK_ADDRESS_CYCLES = 1U << 8,   // no interrupts during an address cycle
    OPT_WAIT_EACH_PAGE = 1U << 12,       // program status at once instead of before the next page
    OPT_PULSE_AFTER_COMMAND = 1U << 16,  // chip-enable pulse between command and address
    OPT_READY_BIT_GIVEN = 1U << 23,      // bits 20-22 number the status byte's ready bit
};
constexpr uint32_t kReadyBitShift = 20;

// DEVPARMS::OptionFlags2. Bits 8-11 hold n: the first busy poll waits 50 * (2^n - 1) microseconds.
enum OPTION_FLAG2_E : uint32_t {
    OPT2_RESET_BEFORE_PROGRAM = 1U << 0,
    OPT2_RESET_AFTER_ID = 1U << 1,
    OPT2_RESET_BEFORE_READ = 1U << 2,
    OPT2_ONE_RESET_AFTER_ERASE = 1U << 3,  // instead of one after every block
    OPT2_RESET_AFTER_VERIFY = 1U << 4,
    OPT2_DRIVE_ONES_ON_SOCKET_CHANGE = 1U << 5,
    OPT2_RESET_BEFORE_MARK_READ = 1U << 6,
};
constexpr uint32_t kBusyPollDelayShift = 8;

// DEVPARMS::AlgFlags. Bits 8-11 hold the number of dies minus 1.
enum ALG_FLAG_E : uint32_t {
    ALGF_ERASE_SCHEME_BLOCKS = 1U << 0,  // instead of the whole device
    ALGF_REPEAT_COMMANDS = 1U << 1,      // read ID twice, read status before every poll
    ALGF_PLAIN_CYCLES = 1U << 2,         // never use the state machine
    ALGF_MARK_LAST_PAGE = 1U << 4,       // with none of these three the mark is on pages 0 and 1
    ALGF_MARK_SECOND_LAST_PAGE = 1U << 5,
    ALGF_MARK_FIRST_PAGE = 1U << 6,
    SUBTRACT_STARTBLK = 1U << 12,  // every die counts its blocks from 0
    ALGF_MASK_VERIFY_SETUP = 1U << 30,
    ALGF_SUPPLY3_FIRST = 1U << 31,
};
constexpr uint32_t kDieCountShift = 8;

struct DEVPARMS {
    uint32_t HostParm00;
    uint32_t AdapterNum;
    uint16_t HostParm08;
    uint16_t MakerID;
    uint16_t DeviceID;  // follows the selected die
    uint8_t DataWidth;  // 8 or 16
    uint8_t Reserved0F;
    uint32_t DevBytes;  // spare areas included
    uint32_t NumSectors;
    uint16_t NumPins;
    uint16_t Supply1Level;
    uint16_t Supply2Level;
    uint16_t Supply3Level;
    uint32_t HostParm20;
    uint32_t EraseTimeout;  // time-outs count status polls
    uint32_t ProgTimeout;
    uint32_t HostParm2C;
    uint32_t BBMarkSpec;
    uint32_t OptionFlags;
    uint32_t OptionFlags2;
    uint32_t AlgFlags;
    std::array<uint8_t, 20> HostParm40;
};

// One for each package pin.
struct DEVPINS {
    uint32_t PinName;  // a PIN_NAME_E; the chip enable also carries kPinIsChipEnable
    PIN_TYPE_E PinType;
};
constexpr uint32_t kPinIsChipEnable = 0x10000;

// One for each sector (a block, or a piece of the OTP area). Addresses count bus words.
struct DEVSECTORS {
    uint32_t First;
    uint32_t Last;
};

// A run of equal sectors, for devices beyond 32-bit addresses. A size or count of 0 ends the list.
struct DEVSECTORGROUPS {
    uint64_t Start;
    uint32_t Size;
    uint32_t Count;
};

// For the host only.
struct DEVPARMS_64 {
    uint64_t DevBytes;
};

// The record of the obsolete constructor, which knew no pins.
struct StdNandParams {
    uint32_t DevBlocks;
    uint32_t ImageBlocks;
    uint32_t PagesPerBlock;
    uint32_t BlkBadMax;
    uint32_t MainWords;
    uint32_t SpareWords;
    uint32_t AleStyle;
    uint32_t ReadTimeout;
    uint32_t ResetTimeout;
};

struct StdNandParamsPins {
    uint32_t DevBlocks;
    uint32_t ImageBlocks;
    uint32_t PagesPerBlock;
    uint32_t BlkBadMax;
    uint32_t MainWords;
    uint32_t SpareWords;
    uint32_t AleStyle;  // see alg/NandProtocol.h
    uint32_t ReadTimeout;
    uint32_t ResetTimeout;
    PIN_NAME_E pinWE;
    PIN_NAME_E pinRE;
    PIN_NAME_E pinALE;
    PIN_NAME_E pinCLE;
    PIN_NAME_E pinCE;
    PIN_NAME_E pinSE;
    const char* BBSettingName;  // null: "Bad block handling type"
    uint32_t BlockOffset;       // added to block numbers for the host's block selection
    uint8_t Reserved44;
    uint8_t WaitStates;
    uint16_t Reserved46;
};

struct NandDieInfo {
    uint32_t DieDeviceID;
    PIN_NAME_E DieCE;
    uint32_t FirstBlock;
    uint32_t LastBlock;
    std::array<uint32_t, 4> Reserved{};
};

struct NAND_OTP_Info {
    struct Entry {
        uint32_t Sector;  // where the data lies in the image
        uint32_t Block;   // a device block
        uint32_t Page;
        uint32_t Column;
    };
    static constexpr uint8_t kConfirmRead = 1;
    static constexpr uint8_t kConfirmProgram = 2;

    uint32_t NumEntries;
    uint8_t CmdLen;
    std::array<uint8_t, 14> Cmds;  // the commands that open the OTP area
    uint8_t ConfirmFlags;
    uint8_t ReadConfirmCmd;
    uint8_t ProgConfirmCmd;
    std::array<uint8_t, 14> Reserved16;
    const Entry* Entries;
};

// The window of the image that comes with a program, verify or read request. The image is
// main-plus-spare pages in block order.
struct ImagePageInfo {
    uint8_t* buf_p;
    uint8_t* buf_last_p;      // the last valid byte
    uint64_t buf_img_offset;  // of buf_p within the image
    uint32_t first_blk;
    uint32_t num_blks;
};

static_assert(sizeof(DEVPARMS) == 84 && offsetof(DEVPARMS, DataWidth) == 0x0E &&
              offsetof(DEVPARMS, NumPins) == 0x18 && offsetof(DEVPARMS, EraseTimeout) == 0x24 &&
              offsetof(DEVPARMS, BBMarkSpec) == 0x30 && offsetof(DEVPARMS, HostParm40) == 0x40);
static_assert(sizeof(DEVPINS) == 8 && sizeof(DEVSECTORS) == 8 && sizeof(DEVSECTORGROUPS) == 16);
static_assert(sizeof(NandDieInfo) == 32 && sizeof(NAND_OTP_Info::Entry) == 16);
static_assert(offsetof(NAND_OTP_Info, Cmds) == 0x05 && offsetof(NAND_OTP_Info, ConfirmFlags) == 0x13);
static_assert(sizeof(void*) != 4 ||
              (sizeof(StdNandParamsPins) == 72 && offsetof(StdNandParamsPins, pinWE) == 0x24 &&
               offsetof(StdNandParamsPins, BBSettingName) == 0x3C &&
               offsetof(StdNandParamsPins, WaitStates) == 0x45 && offsetof(NAND_OTP_Info, Entries) == 0x24 &&
               sizeof(ImagePageInfo) == 24));
