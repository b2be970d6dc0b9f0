// Codes that pass between the host and an algorithm.
#pragma once

#include <cstdint>

struct AlgorithmTypes {
    enum ALGO_TYPE_E : uint32_t {
        ALGO_GENERIC = 1,
        ALGO_FLASH = 2,
        ALGO_FLASH_3 = 3,
        ALGO_FLASH_4 = 4,
        ALGO_STDNAND = 5,
        ALGO_PAGING_6 = 6,
        ALGO_PAGING_8 = 8,
        ALGO_PAGING_9 = 9,
    };

    // The operation a failure report belongs to.
    enum DEV_OP_E : uint32_t {
        IDCHECK = 0,
        BLANKCHECK = 1,
        ERASE = 2,
        PROGRAM = 3,
        VERIFY = 5,
        READ = 6,
        BBDETECT = 7,
    };

    // Written unchanged into the FPGA's oscillator field.
    enum OSC_FREQ_E : uint8_t {};

    enum ALG_SUPPORT_QUERY_E : uint32_t { ALG_SUPPORT_PAGING = 0 };
};

using DEV_OP_E = AlgorithmTypes::DEV_OP_E;

// What FlashProgAPI::CurOpGet answers during a verify, besides VERIFY itself.
constexpr uint32_t kOpVerifyAfterProgram = 10;
constexpr uint32_t kOpVerifyAfterRead = 13;

enum PROG_API_TYPE_E : uint32_t { PROG_API_GENERIC = 1, PROG_API_FLASH = 2 };

enum ALG_RESULT_E : uint32_t {
    ALG_OK = 0,
    ALG_ABORTED = 1,
    ALG_ADDR_FAIL = 2,
    ALG_BLANK_FAIL = 3,
    ALG_PROG_FAIL = 6,
    ALG_ERASE_FAIL = 10,
    ALG_VERIFY_FAIL = 11,
    ALG_READ_FAIL = 12,
};

// Error numbers for FlashProgAPI::ExceptionThrow.
enum HOST_ERROR_E : uint32_t {
    ERR_NO_MEMORY = 31,
    ERR_ASSERT = 32,
    ERR_NOT_SUPPORTED = 33,
    ERR_BOARD_TYPE = 37,
    ERR_PARAM_RANGE = 39,
    ERR_ADDRESS_RANGE = 40,
    ERR_IMAGE_SIZE = 41,
    ERR_WORKSPACE_SIZE = 545,
    ERR_ALG_INTERNAL = 552,
    ERR_ALG_CONFIG = 553,
};
