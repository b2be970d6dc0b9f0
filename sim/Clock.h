// Simulated time, in nanoseconds. It moves only while the module waits: in an OS delay, or in an
// empty loop of the controller's processor. A bus access is taken to need none, and a chip's busy
// time is counted in status reads instead, so that a missing wait shows however fast the bus is.
#pragma once

#include <cstdint>

namespace sim {

uint64_t Now();
void PassTime(uint64_t nanoseconds);

}  // namespace sim
