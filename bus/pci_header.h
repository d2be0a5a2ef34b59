// Fields of a PCI configuration header as read into a byte buffer (little-endian).
#pragma once

#include <stdint.h>

#include "bus/pci_config.h"
#include "bus/pci_registers.h"

namespace bus {

constexpr uint32_t kPciBusCount = 32;
constexpr uint32_t kPciDeviceCount = 32;
constexpr uint32_t kPciFunctionCount = 8;

inline uint16_t PciHeaderWord(const uint8_t* header, uint32_t offset) {
    return static_cast<uint16_t>(header[offset] | (header[offset + 1] << 8));
}

// Reads the first kPciHeaderLength bytes of a function's configuration header into header.
// A read can succeed short: the vendor ID alone for an empty slot, nothing for a bus that
// does not exist.  So the whole header is preset to all ones first, and whatever the read
// did not fill reads as an absent function, never as another function's or uninitialised
// bytes.  The preset costs no access.
inline uint32_t PciReadHeader(uint32_t busNumber, uint32_t slot, uint8_t* header) {
    for (uint32_t i = 0; i < kPciHeaderLength; ++i) {
        header[i] = 0xFF;
    }
    return PciReadConfig(busNumber, slot, 0, kPciHeaderLength, header);
}

// Device in bits 0-4, function in bits 5-7.
inline uint32_t PciSlotNumber(uint32_t device, uint32_t function) {
    return device + 32 * function;
}
inline uint32_t PciSlotDevice(uint32_t slot) {
    return slot & 0x1F;
}
inline uint32_t PciSlotFunction(uint32_t slot) {
    return (slot & 0xE0) >> 5;
}

}  // namespace bus
