// PCI configuration space through the detection framework's device.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/seam.h"

namespace bus {

// The detection device: 0 not open (the state at load), the invalid-handle value after a
// failed open, otherwise the open handle.
extern plat::Handle DetectionDevice;

constexpr uint32_t kPciOk = 0;
// The request failed, or the device could not be opened earlier.
constexpr uint32_t kPciRequestFailed = 0xC0040000;

// What the device takes as the input buffer of both requests.
struct PciConfigRequest {
    uint32_t Bus;
    uint32_t Slot;  // device in bits 0-4, function in bits 5-7
    uint32_t Offset;
    uint32_t Length;
};
static_assert(sizeof(PciConfigRequest) == 16);
static_assert(offsetof(PciConfigRequest, Bus) == 0);
static_assert(offsetof(PciConfigRequest, Slot) == 4);
static_assert(offsetof(PciConfigRequest, Offset) == 8);
static_assert(offsetof(PciConfigRequest, Length) == 12);

// Device type 0x22, any access, direct input.
constexpr uint32_t DetectionControlCode(uint32_t function) {
    return (0x22u << 16) | (0u << 14) | (function << 2) | 1u;
}
constexpr uint32_t kPciReadCode = DetectionControlCode(0x10);
constexpr uint32_t kPciWriteCode = DetectionControlCode(0x11);
static_assert(kPciReadCode == 0x220041);
static_assert(kPciWriteCode == 0x220045);

// Both return 0, kPciRequestFailed, or the open's last-error value when this call tried
// to open the device and could not.
uint32_t PciReadConfig(uint32_t busNumber, uint32_t slot, uint32_t offset, uint32_t length,
                       void* buffer);
uint32_t PciWriteConfig(uint32_t busNumber, uint32_t slot, uint32_t offset, uint32_t length,
                        void* buffer);

// At detach: closes the device if it is open; after a failed open, or none, nothing.
void PciCloseDevice();

}  // namespace bus
