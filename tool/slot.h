// One notation for where an adapter sits, everywhere: lspci's bb:dd.f in hex for a PCI
// function, with the selectors of lspci -s and -d, and the bus and slot of an EISA one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tool {

// "00:08.1" for bus 0 and the slot number byte 40 (device 8, function 1), the byte as the
// library packs it (bus::PciSlotNumber, the one encoding the command uses).
std::string SlotName(uint32_t bus, uint32_t slotByte);
std::string SlotName(uint32_t bus, uint32_t device, uint32_t function);
// An EISA adapter, which the machine file names by its bus and slot: "eisa:0:3" (decimal),
// the form -s takes.
std::string EisaSlotName(uint32_t bus, uint32_t slot);

// eisa:BUS:SLOT, each a decimal or 0x-hex number (bus 0-255, slot 0-15).
struct EisaLocation {
    uint32_t bus = 0, slot = 0;
};
bool IsEisaLocation(const std::string& text);  // it begins with "eisa:"
// Throws BadInput naming the option.
EisaLocation ParseEisaLocation(const std::string& text, const std::string& option);

// lspci -s [[bus]:][dev][.fn], every part hex; a missing part matches everything.
struct SlotSelector {
    std::optional<uint32_t> bus, device, function;
    bool Matches(uint32_t bus, uint32_t device, uint32_t function) const;
};
// Throws BadInput naming the option.
SlotSelector ParseSlotSelector(const std::string& text, const std::string& option);

// lspci -d [vendor]:[device], hex; a missing part matches everything.
struct IdSelector {
    std::optional<uint32_t> vendor, device;
    bool Matches(uint32_t vendor, uint32_t device) const;
};
IdSelector ParseIdSelector(const std::string& text, const std::string& option);

}  // namespace tool
