/*
 * Decides whether a setting's name is one of a fixed table, and for a name that is not, which
 * known name it most resembles. FindSetting compares exactly, case included, except that `%u` in a
 * known name stands for a number. NearestSetting fills that mark with the number found in the
 * given name, then counts edits without regard to case. Both walk the table from the top, so its
 * order settles which entry wins when several would do. The table is constant and lives as long as
 * the program, so the span and the pointers handed out stay valid.
 */
#include "cli/Settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace cli {
namespace {

// The mark's compare mask and the special flag are 16 bits wide; a mask of 0xFFFF leaves the device's.
constexpr uint32_t kMostWord = 0xFFFF;

// The bound is the same for every device; the parameter is there so that the function fits the
// same table column as the lambdas that do read the geometry.
uint32_t Word(const sim::Geometry&) {
    return kMostWord;
}

// On at 1, and off at any other value, which would more likely be meant as on.
uint32_t Flag(const sim::Geometry&) {
    return 1;
}

// Entries that give a name alone leave the form and the function to KnownSetting's own defaults.
// Where a function is given, it works the number out from the device: 1024 blocks give 1023 for
// "BB: max allowed", and 64 spare bytes on a 16-bit bus give 64 / 2 - 1 = 31 for "BB: mark
// position", counted in bus-wide units from 0. That division needs a bus width of at least 8.
// Names are matched character for character, so altering the spelling or case of one makes jobs
// that use it fail to match.
constexpr std::array kKnown = std::to_array<KnownSetting>({
    // The algorithm's own, whichever scheme runs; the README lists them.
    {"Bad block handling type"},
    {"BB: max allowed", SettingForm::kNumber, [](const sim::Geometry& device) { return device.blocks - 1; }},
    {"BB: mark position", SettingForm::kNumber,
     [](const sim::Geometry& device) { return device.spare_bytes / (device.bus_width / 8) - 1; }},
    {"BB: mark mask", SettingForm::kNumber, Word},
    {"Bad Block Flag Type"},
    {"Special BB flag", SettingForm::kNumber, Word},
    {"Check BB Marker In DataFile"},
    {"Error bits allowed in one page"},
    {"Fill bad block with zero", SettingForm::kNumber, Flag},
    {"Fill00 to Initial BB"},
    {"Force OTP Blank Check"},
    {"Hardware ECC", SettingForm::kNumber, Flag},
    {"Skip Free Pages"},
    {"Skip Last Free Space"},
    {"Verify After Programming"},
    {"Verify Level"},
    {"bad block detection"},
    {"forcely close safety ID check"},
    // Every scheme's base
    {"Required good block area: Start block"},
    {"Required good block area: Number of blocks"},
    {"Spare area"},
    // The schemes' own; their pages in docs/schemes/ tell which reads what
    {"# of Allowable Bad Blocks in Boot Area"},
    {"BB Mark position"},
    {"BBM RB: BB Mark Location"},
    {"BBM RB: BB Mark Style"},
    {"BBM RB: Move Read Blocks"},
    {"BBM RB: Read Bad Blocks"},
    {"BBM RB: Read Chip Blocks From"},
    {"BBM RB: Total Read Blocks"},
    {"BBM bytes in Main Area"},
    {"BBM location Page within Block"},
    {"BBM location Pages"},
    {"BBM location in Main Area"},
    {"BBT Enabled"},
    {"Bad Block Mark Masks"},
    {"Bad Block Marker Offset"},
    {"Bad Block Table Size"},
    {"Bit Mask Table Size"},
    {"Block Status Position"},
    {"Blocks of Private Area"},
    {"BootCode SizeBlock"},
    {"Debug Messages in Eventlog"},
    {"ECC Byte Swap Enable"},
    {"ECC Version"},
    {"ECC store from"},
    {"ECC1 store from"},
    {"ECC2 store from"},
    {"EFS: Boot/Code Partition Size"},
    {"EFS: Device Start block"},
    {"EFS: Image Start block"},
    {"EPIAID"},
    {"EPIAInf1", SettingForm::kBytes},
    {"EPIAInf2", SettingForm::kBytes},
    {"EPIASize"},
    {"Ex-Header Addr"},
    {"Ex-Header Block"},
    {"FMD Version"},
    {"Feature set"},
    {"FielSystem Start Block"},
    {"FielSystem Start Physical Block"},
    {"FileSystem Physical number of Blocks"},
    {"ICERA: Boot Code Blocks"},
    {"ICERA: Boot Code Copies"},
    {"ICERA: Filesystem 1st Partition Blocks"},
    {"ICERA: Filesystem 2nd Partition Blocks"},
    {"ICERA: Filesystem 2nd Partition Start Block"},
    {"ICERA: Filesystem 3rd Partition Blocks"},
    {"ICERA: Filesystem 3rd Partition Start Block"},
    {"ICERA: Filesystem 4th Partition Blocks"},
    {"ICERA: Filesystem 4th Partition Start Block"},
    {"ICERA: Filesystem 5th Partition Blocks"},
    {"ICERA: Filesystem 5th Partition Start Block"},
    {"ICERA: Filesystem Start Block"},
    {"ICERA: Header Copies"},
    {"ICERA: Max BB in Header Area"},
    {"IMP Partition %u End"},
    {"IMP Partition %u Length"},
    {"IMP Partition %u Start"},
    {"LPCB location in image file"},
    {"Lex: Data Swap Mode"},
    {"Lex: Device ID"},
    {"Lex: Manufactory ID"},
    {"Lex: Next Block of Reserved Area"},
    {"Lex: Number of Reserved blocks"},
    {"MON: Force filling FF to reserved bad block tables"},
    {"MON: Next Block of Reserved Area"},
    {"MON: Number of Reserved blocks"},
    {"MTK Partition %u Attribute"},
    {"MTK Partition %u CodeFlag"},
    {"MTK Partition %u MFlag"},
    {"MTK Partition %u MRFlag"},
    {"MTK Partition %u Max Blks"},
    {"MTK Partition %u Max blocks"},
    {"MTK Partition %u Size"},
    {"MTK Partition %u Start"},
    {"Map Table Offset"},
    {"Max Partitions"},
    {"NumOfPartEntry"},
    {"OMAP ECC Block Cnt"},
    {"OS: Number of blocks"},
    {"OS: Start block"},
    {"PMP: BootCode Parition MaxBB"},
    {"PMP: OS Image Parition Physical Block starts"},
    {"PMP: Tokens Parition MaxBB"},
    {"PMP: Tokens Parition Physical Block starts"},
    {"Partition %u Attribute"},
    {"Partition %u Data Size"},
    {"Partition %u ID"},
    {"Partition %u Length"},
    {"Partition %u Physical Start"},
    {"Partition %u Start"},
    {"Partition Table Format start size"},
    {"Phoenix FileSystem Partition Length"},
    {"PocketMory %u End"},
    {"PocketMory %u Length"},
    {"PocketMory %u Option"},
    {"PocketMory %u Start"},
    {"QMP Data Offset"},
    {"QMP Max Partitions"},
    {"QMP Partition %u Attribute"},
    {"QMP Partition %u End"},
    {"QMP Partition %u Length"},
    {"QMP Partition %u Start"},
    {"QMP Partition %u Style"},
    {"QMP Partition %u maxBB"},
    {"QMP Partition %u validpagecnt"},
    {"RBA area: Number of blocks"},
    {"RBA area: Start block"},
    {"Reserved block direction"},
    {"SMP Partition %u End"},
    {"SMP Partition %u Length"},
    {"SMP Partition %u Start"},
    {"SMP Partition Number"},
    {"SPWT:Data Partition Start Block"},
    {"SPWT:Free Block Numer"},
    {"SPWT:Table Partition Block Number"},
    {"SPWT:Table Partition Start Block"},
    {"SWP: Special Range End Block"},
    {"SWP: Special Range Start Block"},
    {"Serial Number"},
    {"Special BB Mark Valid"},
    {"TI Parition: 1st Image Start Block"},
    {"TI Partition: 1st Image Code Size (blocks)"},
    {"TI Partition: 2nd Image Code Size (blocks)"},
    {"TI Partition: 2nd Image Start Block"},
    {"TI Partition: FS Image Start Block"},
    {"UBA area: Start block"},
    {"Unlocked area: Start block"},
    {"Version"},
    {"Voicemate2 - language cnt"},
    {"device blocks offset"},
});

// Matches and Spelt each look for the first mark alone, so a known name can hold one number at
// most.
constexpr std::string_view kNumberMark = "%u";

// Whether `name` is `known` with a decimal number in place of its mark.
bool Matches(std::string_view known, std::string_view name) {
    const size_t mark = known.find(kNumberMark);
    if (mark == std::string_view::npos) return known == name;
    const std::string_view before = known.substr(0, mark);
    const std::string_view after = known.substr(mark + kNumberMark.size());
    // The name must be longer than both fixed parts together, which leaves at least one character
    // for the number and keeps the two parts from overlapping. For "Partition %u Start" they take
    // 10 and 6 characters, so "Partition 12 Start", with 18, leaves "12".
    if (name.size() <= before.size() + after.size() || !name.starts_with(before) || !name.ends_with(after))
        return false;
    // "0" passes, but "07" does not. The digits are not converted, so their count has no upper
    // limit here.
    const std::string_view number = name.substr(before.size(), name.size() - before.size() - after.size());
    // The module writes a number without leading zeros.
    return std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; }) &&
           (number.size() == 1 || number[0] != '0');
}

// The known name as `name` would spell it: with the first number that `name` holds, or 1.
std::string Spelt(std::string_view known, std::string_view name) {
    std::string spelt(known);
    const size_t mark = spelt.find(kNumberMark);
    if (mark == std::string::npos) return spelt;
    const size_t first = name.find_first_of("0123456789");
    // When the digits run to the end of the name, the second search answers npos; npos less
    // `first` is still at least what remains, and substr stops at the end. Leading zeros are
    // dropped afterwards so that the suggestion is a spelling that Matches accepts: "partition 007
    // strt" turns "Partition %u Start" into "Partition 7 Start".
    std::string_view digits = first == std::string_view::npos
                                  ? "1"
                                  : name.substr(first, name.find_first_not_of("0123456789", first) - first);
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
    return spelt.replace(mark, kNumberMark.size(), digits);
}

// Edits of one character, without regard to case, that turn one text into the other.
size_t Distance(std::string_view from, std::string_view to) {
    // One row of the edit-distance table is enough. After round i, row[j] holds the edits between
    // the first i characters of `from` and the first j of `to`; it starts with j insertions from
    // an empty text.
    std::vector<size_t> row(to.size() + 1);
    for (size_t j = 0; j < row.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= from.size(); ++i) {
        // Keeps the previous round's value for j - 1, which the inner loop overwrites before the
        // next column needs it.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= to.size(); ++j) {
            // tolower is undefined for negative values other than EOF, and a plain char outside
            // ASCII may be negative, hence the casts.
            const bool same = std::tolower(static_cast<unsigned char>(from[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(to[j - 1]));
            const size_t replaced = diagonal + (same ? 0 : 1);
            diagonal = row[j];
            // The choices are to keep or replace a character, to drop one of `from`, or to insert
            // one of `to`; row[j] on the right is still the previous round's value.
            row[j] = std::min({replaced, row[j] + 1, row[j - 1] + 1});
        }
    }
    return row.back();
}

}  // namespace

std::span<const KnownSetting> KnownSettings() {
    return kKnown;
}

// Answers null for an unknown name, including one that differs from a known name by case alone;
// NearestSetting finds that one at distance 0.
const KnownSetting* FindSetting(std::string_view name) {
    const auto found =
        std::ranges::find_if(kKnown, [&](const KnownSetting& known) { return Matches(known.name, name); });
    return found != kKnown.end() ? &*found : nullptr;
}

std::optional<std::string> NearestSetting(std::string_view name) {
    std::optional<std::string> nearest;
    // The bound is exclusive, so up to a third of the name's length, rounded down, may be edited.
    // "partition 007 strt" has 18 characters and allows 6 edits; "Partition 7 Start" is 3 away,
    // two zeros dropped and one letter added. An empty name gets no suggestion, as every known
    // name is at least one edit away.
    size_t least = name.size() / 3 + 1;  // more edits than that make another name
    for (const KnownSetting& known : kKnown) {
        std::string spelt = Spelt(known.name, name);
        const size_t distance = Distance(name, spelt);
        // Each better match lowers the bound, and being strict it keeps the earlier entry when two
        // are equally near.
        if (distance < least) {
            least = distance;
            nearest = std::move(spelt);
        }
    }
    return nearest;
}

}  // namespace cli
