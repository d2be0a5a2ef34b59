#include "bus/pci_walk.h"

#include "bus/pci_config.h"
#include "bus/pci_header.h"

namespace bus {

void PciForEachFunction(PciFunctionVisitor visit, void* context) {
    uint8_t header[kPciHeaderLength];
    for (uint32_t busNumber = 0; busNumber < kPciBusCount; ++busNumber) {
        for (uint32_t device = 0; device < kPciDeviceCount; ++device) {
            for (uint32_t function = 0; function < kPciFunctionCount; ++function) {
                const uint32_t slot = PciSlotNumber(device, function);
                if (PciReadHeader(busNumber, slot, header) != kPciOk) {
                    break;
                }
                const uint16_t vendorId = PciHeaderWord(header, kPciVendorIdOffset);
                if (vendorId == kPciNoFunction) {
                    break;
                }
                const PciFunction found = {
                    .Bus = busNumber,
                    .Device = device,
                    .Function = function,
                    .Slot = slot,
                    .VendorId = vendorId,
                    .DeviceId = PciHeaderWord(header, kPciDeviceIdOffset),
                    .Header = header,
                };
                visit(found, context);
            }
        }
    }
}

}  // namespace bus
