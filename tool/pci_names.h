// The names lspci gives a function, its class and its capabilities, spelled as lspci
// spells them: a name it finds, "[1e5a:c210]" beside it with -nn, numbers alone with -n.
// The command knows the family's seven models and the classes; any other board is named
// as lspci names one that pci.ids does not list ("Device 8086:1229").
#pragma once

#include <cstdint>
#include <string>

namespace tool {

// How lspci names things: 0 names, 1 numbers (-n), 2 both (-nn).
enum class Naming { Names, Numbers, Both };

Naming NamingOf(int numericCount);

// "PCI bridge", "PCI bridge [0604]", "0604"; "Network controller [0299]" for a subclass
// without a name; "Class 7700" for a class without one.
std::string ClassText(uint16_t classCode, Naming naming);
// "Velmar-3 C210", "Velmar-3 C210 [1e5a:c210]", "1e5a:c210"; "Device 8086:1229".
std::string DeviceText(uint16_t vendor, uint16_t device, Naming naming);
// The name of a programming interface, or "" ("Normal decode" for 0604 00).
std::string ProgIfName(uint16_t classCode, uint8_t progIf);
// A capability's name in the PCI capability list ("Power Management"), or "".
std::string CapabilityName(uint8_t id);

}  // namespace tool
