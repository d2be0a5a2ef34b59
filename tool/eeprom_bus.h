// An adapter's EEPROM read over the simulated two-wire bus by the library's own routines
// (hw::EepromReadByte), each failure told by the EEPROM's record of what the bus carried.
#pragma once

#include "sim/machine.h"
#include "tool/eeprom_views.h"
#include "tool/pci_pick.h"

namespace tool {

// Registers first-last (at most 0-0xFF) of the EEPROM behind target, each read with one
// random read of its own, as i2cdump's byte-data mode makes them.  With words, each
// register's word instead, as i2cdump's word mode reads it: the byte at the register, then
// the next one (0x00 after 0xFF: the part's address rolls over), low byte first; a word
// whose first byte fails is not read further.  Throws RunFailed when the adapter cannot be
// reached (TargetIoBase).  ioBase: where it was reached.
Cells ReadEepromOverBus(sim::Machine& machine, const AdapterTarget& target, unsigned first,
                        unsigned last, bool words, uint32_t* ioBase);

}  // namespace tool
