// Why the hardware layer failed on an adapter, read from what its buses carried during the
// call: the bytes on its EEPROM bus and the frames on its management bus.
#pragma once

#include <string>

#include "sim/observations.h"

namespace tool {

// The first failure in the order adapter initialisation finds out: the EEPROM answering
// at all, the PHY, then the node address and the checksum.
std::string HardwareReason(const sim::Observations& seen);

}  // namespace tool
