// The WCT jobs, shared by the job table and the scheme's tests.
#pragma once

#include "tests/bbm/mediatek/WctImages.h"

namespace test::wct {

// Format 3, FDM 4: partitions at 2, 6 and 9 (the last with a block map), a file system of three
// blocks from image block 16 in one region from physical block 32.
Job Format3Job();
// Format 2, FDM 4, 16 bits, spare version 2: partition 2 has a reserve of 4, partition 3 a block map.
Job Format2Job();
// Format 1, FDM 5, for either scheme: six partitions, the last a file system of one region at image
// block 12 (mapping table in 13, data 14 to 16). The V306 image has a U-image before a B-image and
// rotates partition 1; the older one ends with a U-image.
Job Format1Job(uint32_t scheme);

}  // namespace test::wct
