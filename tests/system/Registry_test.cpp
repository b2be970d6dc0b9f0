/*
 * Pins the list of registered bad-block schemes to a table written out by hand, and checks that
 * the shared job table covers each of them. Both tests read the registry through one helper, which
 * reduces each registration to its id and name. The first compares that list with the table
 * position by position, so a scheme added, removed, renamed, renumbered or moved has to be matched
 * in the table at the same place. The second looks for each registered id among the scheme
 * settings of the jobs. Neither test runs a job.
 */
#include "bbm/SchemeRegistry.h"
#include "tests/support/SchemeJobs.h"

namespace test {
namespace {

using IdAndName = std::pair<uint32_t, std::string>;

// Job files hold these ids, and operators know these names.
const std::vector<IdAndName> kSchemes{
    {0x00, "None"},
    {0x01, "Skip Bad Blocks"},
    {0x35, "Techsonic Mode4 style"},
    {0x48, "Techsonic Mode5 style"},
    {0x0B, "File System style"},
    {0x21, "Samsung GBBM2"},
    {0x1C, "Samsung GBBM2_UPCB"},
    {0x27, "Skip PalmOne"},
    {0x33, "Voicemate2"},
    {0x3C, "Skip with Specail Bad Block Mark"},
    {0x10, "Samsung Windows CE style"},
    {0x15, "1000 Logical Block Skip"},
    {0x36, "1000 Logical Block Skip 2.0"},
    {0x41, "Voicemate2"},
    {0x42, "Skip with Partition style"},
    {0x06, "Qualcomm MSM6100 style"},
    {0x1A, "Qualcomm Multiple Partition style"},
    {0x09, "Qualcomm MSM6100 EFS style"},
    {0x58, "Skip_Inventec"},
    {0x54, "Skip with DPS"},
    {0x5D, "Palm MultiPartition"},
    {0x5E, "Skip with Required Good Blocks"},
    {0x74, "Generic Multiple Partition"},
    {0x72, "X-Loader Skip"},
    {0x73, "Qualcomm Multiple Partition v2.1"},
    {0x62, "Skip Bad Blocks for MLC"},
    {0x5F, "GBBM v2.2 for SMD Image Format"},
    {0x6B, "Skip Bad Blocks within PrivateArea"},
    {0x6C, "Monahans BBM"},
    {0x70, "AMAX GBBM v2.2"},
    {0x78, "Skip with Partition style"},
    {0x6F, "Samsung PocketMory Filesystem"},
    {0x4C, "Datalight FlashFX Pro 3.0"},
    {0x69, "Marvell File System"},
    {0x63, "MTK File Trans format"},
    {0x7F, "PAN No Map style"},
    {0x81, "NFC MPF"},
    {0x86, "Skip_MX31"},
    {0x17, "Thales Navigation Skip"},
    {0x38, "Qualcomm MSM6280 EFS style"},
    {0x8A, "Skip bad blocks MLC2"},
    {0xB0, "Skip bad blocks MLC4"},
    {0xBA, "Skip bad blocks MLC5"},
    {0x8C, "BBM_ReadBack"},
    {0x8D, "TI X-Loader and FFX3.0"},
    {0x8E, "FlashFX Pro 3.0 with MarvelECC"},
    {0x95, "Skip with Partition style"},
    {0x96, "Magellan Navigation large blocks"},
    {0x2B, "Qualcomm MSM EFS Skip"},
    {0x98, "BBM ICERA"},
    {0x88, "Infinion Multiple Partitions style"},
    {0x99, "Multiple Parition Skip for MLC"},
    {0x8B, "Skip bad blocks MLC3"},
    {0x9C, "Mixed style Multiple Partition"},
    {0x9D, "MTK NAND FDM 4.5"},
    {0xA0, "Multi-Partition w NFC an BBT"},
    {0x4D, "Samsung GBBM2.2 For PIA File"},
    {0xA6, "Skip HCC EFFS"},
    {0xAD, "Generic MPF NFC_IMX_ECC & BBT"},
    {0xAE, "Motorola NAND"},
    {0x92, "EMP File System for SDKR2A"},
    {0xB5, "Skip with Atmel BBM Largepage"},
    {0x56, "BroadCom XOR Remapping"},
    {0xB1, "Skip_MX51"},
    {0xC5, "Skip_iMX51_2Kpage"},
    {0xB8, "Multiple Partition Uboot"},
    {0xB7, "Skip in Partitions with Table"},
    {0xBE, "Harman Multiple Partition style"},
    {0xC0, "Skip With Monahans ECC"},
    {0xC9, "Monahans with AtmelECC"},
    {0xCE, "Datalight FlashFX Pro 3.3"},
    {0xCB, "Mixed style Multiple Partition"},
    {0xD0, "FlashFX Pro 3.3 with BCM5892"},
    {0xD1, "Block 0 Only"},
    {0xAC, "XSR with ADI solution"},
    {0xB2, "MTK WCT/SE2/CS5 Style"},
    {0x94, "WSP NAND Training"},
    {0xD2, "Datalight FlashFX Pro 4.1"},
    {0xD4, "FlashFX Pro 4.1 with OMAP"},
    {0xD5, "MTK_MTD_MP"},
    {0xD6, "MTK_MTD_MP"},
    {0xD7, "Skip with Partition V21 style"},
    {0xD9, "Qualcomm Multiple Partition style"},
    {0xA9, "PAN No Map Config style"},
    {0xDC, "Generic MPF NFC BBT ECC"},
    {0xDB, "QMP with Special BB Mark"},
    {0xB6, "NComputing L300 0.4"},
    {0xDE, "Lexmark RBA style"},
    {0xDD, "Harman Multiple Partition V2 style"},
    {0xE1, "Boot Rom"},
    {0xE3, "Skip_SG_BBT"},
    {0xE6, "Monahans with InternalECC"},
    {0xE9, "Monahans with InternalECC V2"},
    {0xB9, "MTK WCT/SE2/CS5 Style V306"},
    {0xE8, "MTK WCT/SE2/CS5 Style V310"},
};

// Keeps the registry's own order and leaves duplicates in, since the comparison by position
// depends on both.
std::vector<IdAndName> Registered() {
    std::vector<IdAndName> schemes;
    for (const BadBlockMgr::QueryFn query : RegisteredSchemes()) {
        const BB_SCHEME_DESC scheme = DescribeScheme(query).value();
        // The pair holds the name as a std::string of its own, so it stays valid after this pass's
        // description is gone.
        schemes.emplace_back(scheme._BBUniqueID, scheme._BBSchemeName);
    }
    return schemes;
}

TEST(Registry, HoldsEverySchemeInOrder) {
    const std::vector<IdAndName> registered = Registered();
    // Has to stop the test on a mismatch: the loop below indexes both lists by the same n, and a
    // shorter registry would be read past its end.
    ASSERT_EQ(registered.size(), kSchemes.size());
    // Id and name must both match, as names alone do not tell schemes apart: "Voicemate2" stands
    // for 0x33 and for 0x41. Two neighbours that change places give two failures, one at each
    // position.
    for (size_t n = 0; n < kSchemes.size(); ++n) EXPECT_EQ(registered[n], kSchemes[n]);
}

// Hostile and RegisterTrace take their jobs from the same table, so a scheme without an entry
// there would go unnoticed by them.
TEST(Registry, EverySchemeHasAJobForTheSweep) {
    std::set<uint32_t> with_job;
    // Jobs that share a scheme collapse into one id. A job without the scheme setting makes at()
    // throw, which fails the test instead of passing the job over.
    for (const SchemeJobEntry& entry : SchemeJobs())
        with_job.insert(entry.make().settings.at(kSchemeSetting));
    // Checked in this direction only: a job whose id is not registered is not reported here. Each
    // missing scheme gets its own failure, with the id as the table writes it, such as "0x0B File
    // System style".
    for (const auto& [id, name] : Registered())
        EXPECT_TRUE(with_job.contains(id)) << Format("0x%02X ", id) << name;
}

}  // namespace
}  // namespace test
