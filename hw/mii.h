// MII management (IEEE 802.3 clause 22) driven bit by bit through the SerialIo lines.
#pragma once

#include <stdint.h>

#include "hw/status.h"

namespace hw {

// Reads one PHY register.  The value is stored in both cases: the register, or 0 with
// kMiiNoAnswer when no PHY drove the turnaround low.  Only the low five bits of the PHY
// address and of the register are sent.
Status MiiRead(uint32_t ioBase, uint16_t phy, uint16_t reg, uint16_t* value);

// Writes one PHY register; a write nobody hears is not noticed, so the result is kOk.
Status MiiWrite(uint32_t ioBase, uint16_t phy, uint16_t reg, uint16_t value);

}  // namespace hw
