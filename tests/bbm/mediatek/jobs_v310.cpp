// The job table of the V310 layout: every kind of image, four sockets with bad blocks of their own.
// The blocks and fields below were worked out by hand from the layout's rules.
#include "tests/bbm/mediatek/V310Support.h"
#include "tests/support/SchemeJobs.h"

namespace test::v310 {
namespace {

// Socket 2 loses a boot block and a code block that is replaced from behind code image 0; socket 3
// a list entry, a file-system data block and a header spare; socket 4 a list entry of a boot and of
// the rotated image, and a data block whose spare has the tag 5.
Job LayoutJob() {
    return V310Job(LayoutPlan(), {{}, {1, 22, 37}, {25, 51, 58}, {3, 28, 57}});
}

void CheckLayout(Programmer& programmer) {
    const std::map<uint32_t, uint32_t> fs{{12, 53}, {13, 50}, {14, 51}, {15, 58},
                                          {16, 59}, {17, 56}, {18, 57}};
    const auto with = [&](std::map<uint32_t, uint32_t> places, const std::map<uint32_t, uint32_t>& changes) {
        places.insert(fs.begin(), fs.end());
        for (const auto& [logical, physical] : changes) places[logical] = physical;
        return places;
    };
    ExpectLayout(programmer, {.number = 1,
                              .places = with({{0, 0},
                                              {1, 1},
                                              {2, 2},
                                              {3, 3},
                                              {20, 21},
                                              {21, 22},
                                              {4, 25},
                                              {5, 26},
                                              {6, 29},
                                              {7, 27},
                                              {8, 28}},
                                             {}),
                              .brlyt = {8, 20, 8, 20},
                              .cbr = 5,
                              .list = {4, 5, 8, 36, 43, 44, 63},
                              .space = {9, 10, 10, 11, 13, 15},
                              .table1 = {10, 13},
                              .table2 = {11, 12, kNoBlock}});
    ExpectLayout(programmer, {.number = 2,
                              .places = with({{0, 0},
                                              {1, 2},
                                              {2, 3},
                                              {3, 20},
                                              {20, 38},
                                              {21, 23},
                                              {4, 26},
                                              {5, 27},
                                              {6, 30},
                                              {7, 28},
                                              {8, 29}},
                                             {}),
                              .brlyt = {12, 24, 12, 24},
                              .cbr = 6,
                              .list = {5, 6, 9, 40, 47, 48, 67},
                              .space = {10, 11, 11, 12, 14, 16},
                              .table1 = {11, 14},
                              .table2 = {12, 13, kNoBlock}});
    ExpectLayout(programmer, {.number = 3,
                              .places = with({{0, 0},
                                              {1, 1},
                                              {2, 2},
                                              {3, 3},
                                              {20, 21},
                                              {21, 22},
                                              {4, 26},
                                              {5, 27},
                                              {6, 30},
                                              {7, 28},
                                              {8, 29}},
                                             {{14, 52}, {15, 59}, {16, 61}}),
                              .brlyt = {8, 20, 8, 20},
                              .cbr = 5,
                              .list = {4, 5, 8, 36, 47, 48, 67},
                              .space = {9, 11, 11, 12, 14, 16},
                              .table1 = {11, 14},
                              .table2 = {12, 13, kNoBlock}});
    ExpectLayout(programmer, {.number = 4,
                              .places = with({{0, 0},
                                              {1, 1},
                                              {2, 2},
                                              {3, 20},
                                              {20, 21},
                                              {21, 22},
                                              {4, 25},
                                              {5, 26},
                                              {6, 30},
                                              {7, 27},
                                              {8, 29}},
                                             {{18, 60}}),
                              .brlyt = {8, 20, 8, 20},
                              .cbr = 5,
                              .list = {4, 5, 8, 36, 43, 44, 63},
                              .space = {9, 10, 10, 11, 14, 15},
                              .table1 = {10, 14},
                              .table2 = {11, 13, kNoBlock}});
}

const JobTable table{{"MtkV310_Layout", LayoutJob, CheckLayout}};

}  // namespace
}  // namespace test::v310
