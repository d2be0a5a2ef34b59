// Finds the I/O range that one base address register of a PCI function decodes.
#pragma once

#include <stdint.h>

namespace bus {

constexpr uint32_t kProbeOk = 0;
constexpr uint32_t kProbeFailed = 0xC0000001;

// Slot first, then bus.  On success stores the base (low four bits clear) and the decoded
// length; on failure stores nothing.  The register holds its saved value afterwards.
uint32_t ProbeIoBase(uint32_t slot, uint8_t busNumber, uint8_t index, uint32_t* ioBase,
                     uint32_t* ioLength);

}  // namespace bus
