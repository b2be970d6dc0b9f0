// What the event log says of image blocks that a scheme leaves out holds for every scheme's jobs.
#include <regex>

#include "tests/support/SchemeJobs.h"

namespace test {
namespace {

TEST(LeftOutImageBlocks, AreNowhereOnTheChipsOfAnySchemesJob) {
    static const std::regex told(
        "Image blocks ([0-9]+) to ([0-9]+) hold data, but the scheme placed only ([0-9]+) of the image's "
        "([0-9]+) blocks: those were not programmed");
    size_t lines = 0;
    for (const SchemeJobEntry& entry : SchemeJobs()) {
        const Job job = entry.make();
        Programmer programmer(job);
        ASSERT_TRUE(AllPass(programmer.Run())) << entry.name;
        for (const std::string& line : programmer.host.log) {
            std::smatch match;
            if (line.starts_with("Image blocks") && !std::regex_match(line, match, told))
                ADD_FAILURE() << entry.name << ": " << line;
            if (match.empty()) continue;
            ++lines;
            const uint32_t placed = std::stoul(match[3]);
            EXPECT_LE(placed, std::stoul(match[1])) << entry.name;
            for (const sim::SocketJob& socket : job.sockets) {
                for (const sim::PageNumber& page : ImagePagesOn(programmer.Chip(socket.number), job.image))
                    EXPECT_LT(page.block, placed) << entry.name << ", socket " << socket.number;
            }
        }
    }
    EXPECT_GT(lines, 10U);  // many jobs' images are larger than what a skip places
}

}  // namespace
}  // namespace test
