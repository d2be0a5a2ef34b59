// The adapter's 256-byte serial EEPROM on its two-wire bus (24C02 style), read only.
#pragma once

#include <stdint.h>

#include "hw/status.h"

namespace hw {

constexpr uint32_t kEepromSize = 256;

// A random read of one byte.  The destination is 0 after every failure: kEepromOffsetRange
// for an offset of 256 or more (the bus is not touched), kEepromNoAck when the EEPROM does
// not acknowledge.
Status EepromReadByte(uint32_t ioBase, uint32_t offset, uint8_t* destination);

// Reads count bytes from consecutive offsets; the first failure ends the read, leaving the
// failing byte 0 and the rest of the buffer untouched.
Status EepromRead(uint32_t ioBase, uint32_t offset, uint32_t count, uint8_t* buffer);

}  // namespace hw
