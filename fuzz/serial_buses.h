// What a call did to the adapters' serial buses, as the checks after every export call
// judge it: the line discipline of both buses and the EEPROM's timing kept, and no EEPROM
// written.
#pragma once

#include <string>

#include "sim/machine.h"

namespace fuzz {

// Whether a function laid out before a PCI adapter on its bus decodes some port of the
// adapter's I/O range (as the BARs stand now), taking those accesses from the adapter.
bool AdapterPortsTaken(const sim::Machine& machine);

// Empty when, over the machine's life, the library kept the discipline of every adapter's
// EEPROM bus and management bus, never raised an EEPROM clock before the EEPROM's output
// was valid (tAA) and sent no EEPROM a byte to write; otherwise what it did.
// A machine on which another function takes some of an adapter's ports is excused: the
// adapter then sees only part of what the library drove.
std::string SerialBusBreach(const sim::Machine& machine);

}  // namespace fuzz
