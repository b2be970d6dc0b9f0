// StdNand: construction and settings.
#include "alg/stdnand.h"

#include "alg/Adapters.h"

// Both objects are held to one pool budget, so a new member in either can stop the build here.
static_assert(sizeof(StdNand) + sizeof(NANDHardwareAPI) <= LM_Phapi::kPoolBytesForAlgorithm);

namespace {

constexpr uint32_t kMaxErrorBits = 16;
constexpr uint32_t kPreProgFlagSlack = 5;
// The end code of the 16-bit small-page mark list, as built and once the mark was moved.
constexpr uint32_t kSmallPageListEnd = 6;
constexpr uint32_t kMovedListEnd = 32;

// The list is long enough that the end code never lands on the mark. Position 0 with end 6 gives
// seven codes, the mark first and MARK_END at index 6; position 40 with end 32 gives 42, with
// MARK_END at 41.
BBmark_code_list SmallPageMarkList(uint32_t position, uint32_t end) {
    BBmark_code_list codes(std::max(end, position + 1) + 1, MARK_IGNORE);
    codes[position] = MARK_WORD_OR;
    codes.back() = MARK_END;
    return codes;
}

// The code of the same kind, AND or OR, that leaves out these bits.
BBMARK_CODE_E WithIgnoredBits(BBMARK_CODE_E code, uint16_t ignored) {
    if (!IsCompareCode(code)) return code;
    const bool is_and = IsAndCode(code);
    // Ignoring the high byte (0xFF00) leaves a compare of the low one, and the reverse. Any other
    // mask has no code of its own here, so the code stays as it was.
    switch (ignored) {
        case 0x0000: return is_and ? MARK_WORD_AND : MARK_WORD_OR;
        case 0xFF00: return is_and ? MARK_LOW_AND : MARK_LOW_OR;
        case 0x00FF: return is_and ? MARK_HIGH_AND : MARK_HIGH_OR;
        default: return code;
    }
}

// Fields not copied here, such as WaitStates and BlockOffset, keep their initial values; the
// constructor that calls this fills in the other pins itself.
StdNandParamsPins WithoutPins(const StdNandParams& old) {
    StdNandParamsPins params{};
    params.DevBlocks = old.DevBlocks;
    params.ImageBlocks = old.ImageBlocks;
    params.PagesPerBlock = old.PagesPerBlock;
    params.BlkBadMax = old.BlkBadMax;
    params.MainWords = old.MainWords;
    params.SpareWords = old.SpareWords;
    params.AleStyle = old.AleStyle;
    params.ReadTimeout = old.ReadTimeout;
    params.ResetTimeout = old.ResetTimeout;
    params.pinCE = PIN_CE_ALL;
    return params;
}

// An absent setting is neither posted nor replaced by a default; the caller chooses one.
std::optional<uint32_t> EchoedSetting(const char* name) {
    const auto value = Setting(name);
    if (value) Post("%s=%d", name, *value);
    return value;
}

}  // namespace

// The other constructors all delegate here. CtorInit runs last because it derives its values from
// the members above. The data width comes from the device record rather than from params.
StdNand::StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                 const DEVSECTORGROUPS* groups, const DEVPARMS_64* parms64, ALGO_TYPE_E type,
                 const StdNandParamsPins& params, const NAND_OTP_Info* otp, const NandDieInfo* dies,
                 const DieLimits& limits, bool use_8bit_marking)
    : FlashAlg64(parms, pins, sectors, type, groups, parms64),
      m_AleStyle(params.AleStyle),
      m_DevBlocks(params.DevBlocks),
      m_ImageBlocks(params.ImageBlocks),
      m_BlkBadMax(params.BlkBadMax),
      m_DieLimits(limits),
      m_BlockOffset(params.BlockOffset),
      m_otp_info_p(otp),
      m_die_info_p(dies),
      m_PagesPerBlock(params.PagesPerBlock),
      m_MainWords(params.MainWords),
      m_SpareWords(params.SpareWords),
      m_read_timeout(params.ReadTimeout),
      m_reset_timeout(params.ResetTimeout),
      m_WaitStates(params.WaitStates),
      m_DataWidth(parms->DataWidth),
      m_pinCE(params.pinCE),
      m_pinWE(params.pinWE),
      m_pinRE(params.pinRE),
      m_pinALE(params.pinALE),
      m_pinCLE(params.pinCLE),
      m_pinSE(params.pinSE),
      m_BBSettingName(params.BBSettingName),
      m_bUse8BitBadBlockMarking(use_8bit_marking),
      default_BBmark_16bitsmallpage(SmallPageMarkList(0, kSmallPageListEnd)) {
    CtorInit();
}

StdNand::StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                 const StdNandParamsPins* params, const DieLimits& limits, bool use_8bit_marking)
    : StdNand(parms, pins, sectors, nullptr, nullptr, ALGO_STDNAND, *params, nullptr, nullptr, limits,
              use_8bit_marking) {
    // Runs after the delegated constructor, when m_pinSE is set. The number passed tells which
    // constructor was used.
    CheckSEPin(846);
}

StdNand::StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                 const StdNandParamsPins* params, const NAND_OTP_Info* otp, const DieLimits& limits,
                 bool use_8bit_marking)
    : StdNand(parms, pins, sectors, nullptr, nullptr, ALGO_STDNAND, *params, otp, nullptr, limits,
              use_8bit_marking) {
    CheckSEPin(921);
}

StdNand::StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
                 const StdNandParamsPins* params, const NAND_OTP_Info* otp, const NandDieInfo* dies,
                 const DieLimits& limits, bool use_8bit_marking)
    : StdNand(parms, pins, sectors, nullptr, nullptr, ALGO_STDNAND, *params, otp, dies, limits,
              use_8bit_marking) {
    CheckSEPin(997);
}

StdNand::StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORGROUPS* groups,
                 const StdNandParamsPins* params, const NAND_OTP_Info* otp, const NandDieInfo* dies,
                 const DEVPARMS_64* parms64, ALGO_TYPE_E type, const DieLimits& limits, bool use_8bit_marking)
    : StdNand(parms, pins, nullptr, groups, parms64, type, *params, otp, dies, limits, use_8bit_marking) {
    CheckSEPin(1075);
}

StdNand::StdNand(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors, const StdNandParams* params,
                 bool use_8bit_marking)
    : StdNand(parms, pins, sectors, nullptr, nullptr, ALGO_STDNAND, WithoutPins(*params), nullptr, nullptr,
              {}, use_8bit_marking) {
    // m_bAdapterLegacy is already valid, as CtorInit ran in the delegated constructor. On any
    // other adapter the object is left without the fixed pins.
    if (!m_bAdapterLegacy) {
        LM_Phapi::ExceptionThrow(ERR_ALG_INTERNAL, 771, kFile,
                                 "Obsolete ctor used; please use Parameterset with Pins");
        return;
    }
    m_pinWE = PIN_WE;
    m_pinRE = PIN_RE;
    m_pinALE = PIN_ALE;
    m_pinCLE = PIN_CLE;
    m_pinSE = PIN_SE;
}

// Sets the defaults that the device record allows; ReadMarkSettings and the scheme may replace the
// mark offset later.
void StdNand::CtorInit() {
    DebugPrint("StdNand CtorInit\n");
    // On an 8-bit bus the upper byte of a word carries no data, so the mark compare ignores it.
    m_DefaultBBMarkMask = m_DataWidth == 8 ? 0xFF00 : 0;
    if ((m_pDevParms->BBMarkSpec & BBMARK_OFFSET_GIVEN) != 0) {
        m_BadBlkmarkOffset = m_pDevParms->BBMarkSpec & 0xFF;
    } else if (m_DataWidth == 8) {
        m_BadBlkmarkOffset = 5;
    } else {
        m_BadBlkmarkOffset = m_DataWidth == 16 && m_bUse8BitBadBlockMarking ? 2 : 0;
    }
    m_bResetBeforeProgram = HasOption(OPT2_RESET_BEFORE_PROGRAM);
    m_bResetBeforeRead = HasOption(OPT2_RESET_BEFORE_READ);
    m_bAdapterLegacy = IsLegacyAdapter(m_pDevParms->AdapterNum);
    // Sizes count the spare area too: 1024 main and 32 spare words of two bytes make 2112 bytes.
    m_PageWords = m_MainWords + m_SpareWords;
    m_PageBytes = m_PageWords * WordBytes();
}

// There is no host yet, so this only reaches the debug console.
void StdNand::CheckSEPin(uint32_t line) const {
    if (m_pDevParms->AdapterNum != kAdapterK731 || m_pinSE == PIN_SE) return;
    LM_Phapi::ExceptionThrow(ERR_ALG_INTERNAL, line, kFile, "m_pinSE must be A9 on adapter K731");
}

StdNand::~StdNand() {
    DebugPrint("StdNand dtor\n");
    // Either pointer is still null if Initialize never ran or stopped early.
    if (m_nand_api_p != nullptr) m_nand_api_p->DeleteObj();
    if (m_bb_mgr_p != nullptr) m_bb_mgr_p->DeleteObj();
}

// Buffers, the hardware object and the scheme are created only when missing, so a second call
// reuses them and reads the settings again. The order matters: the bad block limit goes into the
// scheme, the poll delay into the FPGA setup, and the later steps query the finished scheme.
void StdNand::Initialize() {
    DebugPrint("*******StdNand was built at %s*******************\n", BuildTime());
    if (m_PrimaryBadBlockInfo_p.empty()) {
        m_PrimaryBadBlockInfo_p = {
            m_DevBlocks, 0, {ERR_ALG_CONFIG, {1330, kFile}, "No enough memory m_PrimaryBadBlockInfo_p"}};
    }
    if (m_SecondaryBadBlockInfo_p.empty()) {
        m_SecondaryBadBlockInfo_p = {
            m_DevBlocks, 0, {ERR_ALG_CONFIG, {1339, kFile}, "No enough memory m_SecondaryBadBlockInfo_p"}};
    }
    MGAlgorithm::Initialize();
    if (m_nand_api_p == nullptr) m_nand_api_p = NANDHardwareAPI::CreateObj();
    if (m_nand_api_p->Initialize(m_pFlashAPI, m_bAdapterLegacy) != 0)
        Raise(ERR_ALG_INTERNAL, {1351, kFile}, "NandAPI initialize failed");

    ReadMarkSettings();
    // The four-bit field is an exponent: 0 gives no delay, 1 gives 50, 3 gives 50 * 7 = 350 and 15
    // gives 1638350 microseconds.
    m_uSdelayBusyPoll = 50 * ((1U << (m_pDevParms->OptionFlags2 >> kBusyPollDelayShift & 0xF)) - 1);
    DebugPrint("m_uSdelayBusyPoll = #%d(uS)\n", m_uSdelayBusyPoll);
    SetUpFpga();
    CreateScheme();
    // Comes after CreateScheme, which may have moved the mark offset.
    CheckSchemeCanWork();
    if (MarksSkipInventec()) CheckMarkPatternFits();
    ReadCheckSettings();
    ReadVerifySettings();
    if (m_pPageBuf.empty()) m_pPageBuf = {m_PageBytes, kErased, {ERR_ALG_CONFIG, {__LINE__, kFile}}};
    m_pPageBuf.Fill(kErased);
    SetUpFreePageTables();
    ReadDetectionSettings();
    SetUpDies();
    LogConfiguration();

    if (const uint32_t blocks = m_bb_mgr_p->GetNumBlocksPreProg(); blocks > 0) {
        PreProgVeriBlocksFlagRestore();  // the old flags are the only record of what was deselected
        m_pPreProgFlags = {blocks + kPreProgFlagSlack, 0, {ERR_ALG_CONFIG, {__LINE__, kFile}}};
        DebugPrint("#%d blocks needs to be pre-programmed!\n", blocks);
    }
    Post("While an addressed error report, The address is formatted as:\n");
    Post("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");
    m_bSafetyIDOff = SettingIsOn("forcely close safety ID check");
    if (m_bSafetyIDOff) {
        Post(
            "safety ID check(what is designed to make sure the chip is properly working while detect BB) had "
            "been forcely closed, NOT recommend!\n");
    }
}

void StdNand::ReadMarkSettings() {
    // A setting at or above the block count is ignored and the limit stays as it was.
    if (const auto most = Setting("BB: max allowed"); most && *most < m_DevBlocks) m_BlkBadMax = *most;
    // Every scheme counts the blocks left for the image from this limit; above the block count there
    // would be fewer than none. Refused here, the job stops before any scheme is built or chip touched.
    if (m_BlkBadMax > m_DevBlocks) {
        Raise(ERR_ALG_CONFIG, {__LINE__, kFile},
              "The device record allows %u bad blocks on a device of %u blocks: set \"BB: max allowed\" "
              "below %u",
              m_BlkBadMax, m_DevBlocks, m_DevBlocks);
    }

    // A position outside the spare area is ignored. On a 16-bit small-page device the code list is
    // rebuilt around the new place, 33 codes long for positions up to 31.
    if (const auto position = Setting("BB: mark position"); position && *position < m_SpareWords) {
        m_BadBlkmarkOffset = *position;
        m_bMarkListMoved = Is16BitSmallPage();
        if (m_bMarkListMoved) default_BBmark_16bitsmallpage = SmallPageMarkList(*position, kMovedListEnd);
    }

    m_BBMarkCompMask = m_DefaultBBMarkMask;
    const auto mask = Setting("BB: mark mask");
    // 0xFFFF would ignore every bit and so compare nothing. Buses of 8 bits and 8-bit marking keep
    // the default mask.
    if (mask && *mask != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking) {
        m_BBMarkCompMask = *mask;
        // Has to follow the move above, which rebuilds the list with plain word codes.
        for (BBMARK_CODE_E& code : default_BBmark_16bitsmallpage)
            code = WithIgnoredBits(code, m_BBMarkCompMask);
    }
    DebugPrint("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n", m_BlkBadMax,
               m_BadBlkmarkOffset, m_BBMarkCompMask);
}

void StdNand::SetUpFpga() {
    if (m_nand_api_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms{};
        InitAPIParams(&parms);
        m_nand_api_p->SetFPGADefaults();
        m_nand_api_p->SM_InitNandParameters(parms);
    }
    // Needed with or without the accelerated FPGA; the page parameters above matter only to its
    // state machine.
    m_nand_api_p->InitPins(m_pinCE, m_pinWE, m_pinRE, m_pinALE, m_pinCLE);
}

void StdNand::InitAPIParams(NAND_API_PARMS* parms) const {
    // Style 3 gives two column and three row cycles, 5 in all; a style of 8 or more has no entry
    // and is refused.
    const auto style = AddressStyleOf(m_AleStyle);
    if (!style) Raise(ERR_ALG_INTERNAL, {3740, kFile}, "m_AleStyle invalid");
    *parms = {.PageSize = m_PageWords,
              .NumAddrBytes = style->Cycles(),
              .DataWidth = m_DataWidth,
              .WaitStates = m_WaitStates,
              .TwoByteReadCmd = HasTwoByteRead(),
              .uSdelayBusyPoll = m_uSdelayBusyPoll};
}

void StdNand::CreateScheme() {
    BadBlockMgr::GetAllBBSchemes();
    // An existing scheme is kept, with the parameters of its first construction, and is not
    // initialized again.
    if (m_bb_mgr_p == nullptr) {
        const BadBlockMgr::BB_SCHEME_PARAMS params{
            .dev_blocks = m_DevBlocks,
            .img_blocks = m_ImageBlocks,
            .pages_per_blk = m_PagesPerBlock,
            .blk_bad_max = m_BlkBadMax,
            .page_size = m_MainWords,
            .spare_size = m_SpareWords,
            .api_p = m_pFlashAPI,
            .data_width = m_DataWidth,
            .die_avail_start = static_cast<uint32_t>(m_DieLimits.avail_start),
            .die_user_start = static_cast<uint32_t>(m_DieLimits.user_start),
            .die_avail_end = static_cast<uint32_t>(m_DieLimits.avail_end),
            .die_user_end = static_cast<uint32_t>(m_DieLimits.user_end),
            .dev_user_max = static_cast<uint32_t>(m_DieLimits.dev_user_max),
        };
        m_bb_mgr_p = BadBlockMgr::Construct(&params, m_BBSettingName);
        if (m_bb_mgr_p != nullptr) {
            // 0 counts as no offset from the scheme, so the one from the record or the setting
            // stands.
            if (const uint32_t offset = m_bb_mgr_p->GetBadBlockMarkOffset()) m_BadBlkmarkOffset = offset;
            m_bb_mgr_p->Initialize();
            m_bb_mgr_p->NewImageDataNotify();
            m_bSchemeReady = true;
        }
    }
    // The flag is still unset when Construct returned null.
    if (!m_bSchemeReady) Raise(ERR_ALG_CONFIG, {1510, kFile}, "Initialization failed");
}

// Two records under which a job would pass without having done its work.
void StdNand::CheckSchemeCanWork() {
    // ReadMarkSettings has refused a limit above the block count, so this is the case of equality,
    // such as 1024 bad blocks allowed on 1024 blocks. A scheme that still has blocks to program
    // passes.
    if (m_BlkBadMax >= m_DevBlocks && m_bb_mgr_p->NumBlocksProgGet() == 0) {
        Raise(ERR_ALG_CONFIG, {__LINE__, kFile},
              "With %u bad blocks allowed none of the %u blocks is left for the image", m_BlkBadMax,
              m_DevBlocks);
    }
    // Behind the page a device reads all ones, so every block would pass for good.
    if (m_BadBlkmarkOffset >= m_SpareWords && !m_bb_mgr_p->HasSpecialBBmark()) {
        // With 16 spare words, offsets 0 to 15 are accepted. A scheme with a special mark is
        // exempt.
        Raise(ERR_ALG_CONFIG, {__LINE__, kFile},
              "The bad block mark at word %u lies outside the %u words of the spare area", m_BadBlkmarkOffset,
              m_SpareWords);
    }
}

void StdNand::ReadCheckSettings() {
    m_pFlashAPI->ParamStrGet(19);
    // An empty optional differs from 0, so the check is also on when the setting is absent.
    m_bCheckBBMarkInDataFile = Setting("Check BB Marker In DataFile") != 0U;

    m_ErrorBitsAllowed = EchoedSetting("Error bits allowed in one page").value_or(0);
    if (m_ErrorBitsAllowed > kMaxErrorBits)
        Raise(ERR_ALG_CONFIG, {1533, kFile}, "Error bits allowed in one page exceeds maximum of 16");

    m_bForceOTPBlankCheck = SettingIsOn("Force OTP Blank Check");
    if (m_bForceOTPBlankCheck) DebugPrint("Force OTP Blank Check Enabled \n");

    // Absent counts as 1, so erasing bad blocks has to be chosen with an explicit 0.
    m_BBSchemeId = Setting(BadBlockMgr::m_spec_func_BB_type).value_or(1);
    if (m_BBSchemeId == 0)
        DebugPrint("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

    m_bFill00InitialBB = SettingIsOn("Fill00 to Initial BB");
    if (m_bFill00InitialBB)
        DebugPrint("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");

    if (HasOption(OPT_READY_BIT_GIVEN)) {
        // The field holds a bit number from 0 to 7: 6 gives 0x40, the same as kStatusReady.
        // Without the option the mask keeps its earlier value.
        m_ReadyBitMask = 1U << (m_pDevParms->OptionFlags >> kReadyBitShift & 7);
        DebugPrint("Ready Bit status is 0x%X\n", m_ReadyBitMask);
    }
}

void StdNand::ReadVerifySettings() {
    constexpr const char* kAfterProgramming = "Verify After Programming";
    // Without the setting the flag keeps the value it had.
    if (const auto value = EchoedSetting(kAfterProgramming)) {
        if (*value > 1) Raise(ERR_ALG_CONFIG, {1598, kFile}, "Unexpected setting for %s", kAfterProgramming);
        m_bVerifyAfterProgram = *value == 1;
    }

    constexpr const char* kLevel = "Verify Level";
    const uint32_t percent = EchoedSetting(kLevel).value_or(100);
    if (percent != 10 && percent != 25 && percent != 50 && percent != 100) {
        Raise(ERR_ALG_CONFIG, {1615, kFile}, "Unexpected setting for %s", kLevel);
    }
    // The four accepted levels divide 100 exactly, giving 1, 2, 4 and 10; a 0 has been refused
    // before it could divide.
    m_VerifyLevelDiv = 100 / percent;
}

void StdNand::ReadDetectionSettings() {
    constexpr std::array kStyleNames{"BBMARK_DEFAULT", "BBMARK_PAGECHECK", "BBMARK_TABLE"};
    m_BBDetection = Setting("bad block detection").value_or(0);
    // Asks the scheme, so CreateScheme must have run. With detection at 0 or absent the default
    // style applies and the scheme is not asked.
    m_BBMarkStyle = m_BBDetection != 0 ? m_bb_mgr_p->BB_QueryStyle() : BBMARK_DEFAULT;
    if (m_BBDetection == 0) return;

    Post("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
    Post("Please NOT put on programmed chips and blank chips together!\n");
    // The style indexes kStyleNames below, so its range is checked first.
    if (m_BBMarkStyle >= kStyleNames.size())
        Raise(ERR_ALG_CONFIG, {1690, kFile}, "Error: Unknown BB MARK STYLE");
    Post("BBM Use %s BB mark style\n", kStyleNames[m_BBMarkStyle]);
}

void StdNand::SetUpDies() {
    // Dies given by the constructor, or set by an earlier call, stay.
    if (m_die_info_p != nullptr) return;
    if (NumDies() > 1) Raise(ERR_ALG_CONFIG, {1737, kFile}, "Error: No die info while die numbers > 1");
    m_OnlyDie = {.DieDeviceID = m_pDevParms->DeviceID,
                 .DieCE = m_pinCE,
                 .FirstBlock = 0,
                 .LastBlock = m_DevBlocks - 1};
    // Points into this object, so a plain member-by-member copy would still refer to the
    // original's die record.
    m_die_info_p = &m_OnlyDie;
}

void StdNand::LogConfiguration() {
    DebugPrint("bad block detection is #%d\n", m_BBDetection);
    DebugPrint("StdNand::Initialize DieNumber = #%d\n", NumDies());
    if (HasOption(SUBTRACT_STARTBLK)) DebugPrint("SUBTRACT_STARTBLK for die block translate = true\n");
    if (HasOption(ALGF_PLAIN_CYCLES)) DebugPrint("Force VX20 to use std mode\n");
    // Only logged: CopyData2BRAM fills the last word up with kErased.
    if (m_PageBytes % 4 != 0) DebugPrint("Warnning, pagesize = #%dB not 4bytes aligned!\n", m_PageBytes);
    if (m_bb_mgr_p->BBMDisturbBlankCheck()) {
        DebugPrint(
            "BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
            "supportted!\n");
    }
}
