// EISA slot-specific I/O space: slot n decodes the ports 0xn000 to 0xnFFF.
#pragma once

#include <stdint.h>

namespace bus {

constexpr uint32_t kEisaSlotShift = 12;

inline uint32_t EisaSlotIoBase(uint32_t slot) {
    return slot << kEisaSlotShift;
}

}  // namespace bus
