// Reading PCI configuration headers: one function's, or every function's in the order the
// setup side reports adapters.
#pragma once

#include <stdint.h>

#include "bus/pci_header.h"

namespace bus {

// Presets the vendor ID to 0xFFFF, then reads the first kPciHeaderLength bytes of the
// function's header; the result is PciReadConfig's.  A read that transfers nothing leaves
// the header showing no function.
uint32_t PciReadHeader(uint32_t busNumber, uint32_t slot, uint8_t (&header)[kPciHeaderLength]);

// A function that answered: where it sits and the first bytes of its configuration header.
struct PciFunction {
    uint32_t Bus;
    uint32_t Device;
    uint32_t Function;
    uint32_t Slot;  // device in bits 0-4, function in bits 5-7
    uint16_t VendorId;
    uint16_t DeviceId;
    const uint8_t* Header;  // kPciHeaderLength bytes, valid during the visit only
};

using PciFunctionVisitor = void (*)(const PciFunction& function, void* context);

// Bus 0 to 31, device 0 to 31, function 0 to 7: visit runs for every function whose header
// reads.  A device ends at its first function whose read fails or shows vendor ID 0xFFFF;
// the multi-function bit is not consulted.
void PciForEachFunction(PciFunctionVisitor visit, void* context);

}  // namespace bus
