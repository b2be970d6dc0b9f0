// Jobs for the schemes that differ in how their partition settings are named and counted.
#pragma once

#include "tests/support/Support.h"

namespace test::partition_jobs {

using Layout = std::vector<PartitionSettings>;

// SchemeJob over the whole device, with the layout, given in blocks, in the scheme's own settings.
Job WithLayout(uint32_t scheme, const Geometry& geometry, const Layout& layout,
               const std::vector<Blocks>& bad_blocks = {{}});

// Sixteen partitions: fifteen of one block each, then `last`.
Layout SixteenEndingWith(const PartitionSettings& last);

// The program list.
Blocks SelectedBlocks(Programmer& programmer);

}  // namespace test::partition_jobs
