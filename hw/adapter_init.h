// Bringing one adapter up: board check, EEPROM, controller reset and PHY discovery.
#pragma once

#include <stdint.h>

#include "hw/adapter_info.h"
#include "hw/status.h"

namespace hw {

// The block must be zero-filled with its four input fields set.  phySelector -1 scans the
// management addresses; any other value names the one address to try.
Status AdapterInit(AdapterInfo* info, int32_t phySelector);

// The controller's revision register as the controller reports it (ChipRevision takes
// 0x30 as 0x23; this does not).
uint8_t AdapterRevision(uint32_t ioBase);

}  // namespace hw
