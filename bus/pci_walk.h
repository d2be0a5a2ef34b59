// Every PCI function's configuration header, in the order the setup side reports adapters
// (one function's header: PciReadHeader in bus/pci_header.h).
#pragma once

#include <stdint.h>

#include "bus/pci_header.h"

namespace bus {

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
