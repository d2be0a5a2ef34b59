// What a program did to the adapters' serial buses, as the fuzz targets judge it after every
// export call: the line discipline of both buses and the EEPROM's timing kept, and no EEPROM
// written.
#pragma once

#include <string>

#include "sim/machine.h"

namespace sim {

// Whether a function laid out before a PCI adapter on its bus decodes some port of the
// adapter's I/O range (as the BARs stand now), taking those accesses from the adapter.
bool AdapterPortsTaken(const Machine& machine);

// Empty when, over the machine's life, the library kept the discipline of every adapter's
// EEPROM bus and management bus, never raised an EEPROM clock before the EEPROM's output
// was valid (tAA) and sent no EEPROM a byte to write; otherwise what it did.
// A machine on which another function takes some of an adapter's ports is excused: the
// adapter then sees only part of what the library drove.
std::string SerialBusBreach(const Machine& machine);

}  // namespace sim
