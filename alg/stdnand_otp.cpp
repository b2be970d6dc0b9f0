// StdNand: the one-time-programmable area. The image holds its pages as extra sectors behind the
// blocks; a command sequence opens it, and the reset that ends every operation closes it.
#include "alg/stdnand.h"
#include "bbm/HostServices.h"

namespace {

constexpr uint32_t kFirstReadDelay = 50000;
constexpr uint32_t kPageDelay = 5;

}  // namespace

StdNand::SectorExtent StdNand::SectorOf(uint32_t sector) {
    if (const DEVSECTORS* sectors = GetDevSectors()) {
        if (sector >= GetNumSectors())
            Raise(ERR_ADDRESS_RANGE, {__LINE__, kFile}, "The device has no sector %u", sector);
        return {sectors[sector].First, sectors[sector].Last - sectors[sector].First + 1};
    }
    for (const auto* group = GetDevSectorGroups(); group != nullptr && group->Count != 0 && group->Size != 0;
         ++group) {
        if (sector < group->Count) return {group->Start + uint64_t{sector} * group->Size, group->Size};
        sector -= group->Count;
    }
    return {0, 0};
}

std::span<const StdNand::OtpEntry> StdNand::OtpEntries() const {
    return {m_otp_info_p->Entries, m_otp_info_p->NumEntries};
}

Bytes StdNand::OtpData(const ImagePageInfo& img, const OtpEntry& entry) {
    const SectorExtent sector = SectorOf(entry.Sector);
    const uint64_t into_window = (sector.address - SectorOf(img.first_blk).address) * WordBytes();
    const Bytes data = WindowBytes(img, img.buf_img_offset + into_window, sector.words * WordBytes());
    if (data.empty())
        Raise(ERR_ADDRESS_RANGE, {__LINE__, kFile}, "OTP sector %u lies outside the image window",
              entry.Sector);
    return data;
}

ALG_RESULT_E StdNand::ForEachOtpEntryIn(const ImagePageInfo& img, const char* name,
                                        const std::function<ALG_RESULT_E(const OtpEntry&, Bytes)>& visit) {
    for (uint32_t i = 0; i < OtpEntries().size(); ++i) {
        const OtpEntry& entry = OtpEntries()[i];
        const bool requested = entry.Sector >= img.first_blk && entry.Sector - img.first_blk < img.num_blks;
        if (!requested || !IsSelected(entry.Sector)) continue;
        DebugPrint("%s sector #%d\n", name, i);
        if (const ALG_RESULT_E result = visit(entry, OtpData(img, entry)); result != ALG_OK) return result;
    }
    return ALG_OK;
}

// Addresses the entry's page and runs `transfer`, which gets the address to report a first word by.
ALG_RESULT_E StdNand::AccessOtp(const OtpEntry& entry, DEV_OP_E op,
                                const std::function<bool(uint64_t)>& transfer) {
    const BlockPlace place = PlaceOfPhysical(entry.Block);
    ALG_RESULT_E failure = op == PROGRAM ? ALG_PROG_FAIL : ALG_READ_FAIL;
    const bool done = ForEachDieOf(place, kAllSockets, [&] {
        ChipEnable(PIN_LOW);
        if (!ResetDie()) return false;
        if (op == READ && &entry == OtpEntries().data()) m_pFlashAPI->Delay(kFirstReadDelay);
        ChipEnable(PIN_LOW);
        const std::span commands(m_otp_info_p->Cmds);
        for (const uint8_t command : commands.first(std::min<size_t>(m_otp_info_p->CmdLen, commands.size())))
            Command(command);
        WriteAddress(op == PROGRAM ? PROGRAM_SETUP : READ_MAIN_ARRAY, place, entry.Page, entry.Column, false);
        if (op != PROGRAM) FinishOtpSetUp(NAND_OTP_Info::kConfirmRead, m_otp_info_p->ReadConfirmCmd);

        failure = op == VERIFY ? ALG_VERIFY_FAIL : ALG_BLANK_FAIL;  // only these two transfers can fail
        return transfer(DeviceAddrCompute(place.dieBlk[0], entry.Page) + entry.Column);
    });
    return done ? ALG_OK : failure;
}

// A status command would close the area on some parts, so this waits a fixed time.
void StdNand::FinishOtpSetUp(uint8_t confirm_flag, uint8_t confirm_command) const {
    if ((m_otp_info_p->ConfirmFlags & confirm_flag) != 0) Command(confirm_command);
    ChipEnable(PIN_LOW);
    m_pFlashAPI->CmdDelay(kPageDelay);
}

ALG_RESULT_E StdNand::ProgramOTP(const ImagePageInfo& img) {
    return ForEachOtpEntryIn(img, "StdNand::ProgramOTP()", [&](const OtpEntry& entry, Bytes data) {
        return AccessOtp(entry, PROGRAM, [&](uint64_t) {
            m_DataWidth == 8 ? m_nand_api_p->DataWriteBuff8(data) : m_nand_api_p->DataWriteBuff16(data);
            FinishOtpSetUp(NAND_OTP_Info::kConfirmProgram, m_otp_info_p->ProgConfirmCmd);
            return true;
        });
    });
}

ALG_RESULT_E StdNand::VerifyOTP(const ImagePageInfo& img) {
    return ForEachOtpEntryIn(img, "StdNand_MT29FOTP::VerifyOTP()", [&](const OtpEntry& entry, Bytes data) {
        return AccessOtp(entry, VERIFY, [&](uint64_t address) {
            CompareMask().Write(m_DefaultBBMarkMask);
            for (uint32_t word = 0; word < data.size() / WordBytes(); ++word) {
                CompareData().Write(BusWord(data, word, WordBytes()));
                const SocketMask differing = m_nand_api_p->GangRead();
                if (differing != 0 && !MisCompare(VERIFY, differing, address + word, CompareData().Read()))
                    return false;
            }
            return true;
        });
    });
}

ALG_RESULT_E StdNand::ReadOTP(ImagePageInfo& img) {
    return ForEachOtpEntryIn(img, "StdNand::ReadOTP()", [&](const OtpEntry& entry, Bytes data) {
        return AccessOtp(entry, READ, [&](uint64_t) {
            ReadWords(data);
            return true;
        });
    });
}

ALG_RESULT_E StdNand::BlankCheckOTP() {
    DebugPrint("StdNand::BlankCheckOTP()\n");
    for (const OtpEntry& entry : OtpEntries()) {
        if (!IsSelected(entry.Sector) && !m_bForceOTPBlankCheck) continue;
        const ALG_RESULT_E result = AccessOtp(entry, BLANKCHECK, [&](uint64_t address) {
            return WordsAreBlank(SectorOf(entry.Sector).words, address);
        });
        if (result != ALG_OK) return result;
    }
    DebugPrint("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return ALG_OK;
}

// NAND devices have no sector protection.

ALG_RESULT_E StdNand::Protect() {
    DebugPrint("StdNand::Protect()\n");
    SwitchToDie(0, nullptr);
    return ALG_OK;
}

ALG_RESULT_E StdNand::VerifySecProt() {
    SwitchToDie(0, nullptr);
    return ALG_OK;
}

ALG_RESULT_E StdNand::ReadSecProt() {
    SwitchToDie(0, nullptr);
    return ALG_OK;
}
