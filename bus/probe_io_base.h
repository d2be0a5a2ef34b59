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

// The I/O range of a function whose header was read: none while its command register has
// I/O space decoding off (nothing is probed then), else that of the first of its six base
// address registers that probes as an I/O register.  Stores base and length only when it
// returns true.
bool PciFindIoRange(uint32_t busNumber, uint32_t slot, const uint8_t* header, uint32_t* ioBase,
                    uint32_t* ioLength);

}  // namespace bus
