// The compiled-in device: Hynix H27U2G8F2CTR, 2 Gbit, 8-bit bus, in a 48-pin TSOP on adapter K731.
#pragma once

#include <array>

#include "include/DeviceRecords.h"

namespace device_build {

// As compiled in, before any die switch.
extern const DEVPARMS kParms;
extern const std::array<DEVPINS, 48> _pins;
extern const StdNandParamsPins alg_params;

}  // namespace device_build
