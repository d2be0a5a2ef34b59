// The lines of the SerialIo register: the EEPROM's two-wire bus, the MII management
// interface and the PHY reset line.  Every use of a line goes through this one table.
#pragma once

#include <stdint.h>

#include "hw/dio.h"

namespace hw::line {

constexpr uint8_t MgmtIntEnable = 0x80;      // cleared for the length of a management frame
constexpr uint8_t EepromClock = 0x40;        // EEPROM bus clock, rests low
constexpr uint8_t EepromDriveEnable = 0x20;  // the controller drives the EEPROM data line
constexpr uint8_t EepromData = 0x10;         // EEPROM data: driven value, or the line read
constexpr uint8_t PhyResetRelease = 0x08;    // releases the PHYs from reset
constexpr uint8_t MgmtClock = 0x04;          // management clock, rests high
constexpr uint8_t MgmtDriveEnable = 0x02;    // the station drives the management data line
constexpr uint8_t MgmtData = 0x01;           // management data: driven value, or the line read

// Each change is one read-modify-write of SerialIo, read afresh.
inline void Set(uint32_t ioBase, uint8_t lines) {
    DioSetBits(ioBase, kSerialIo, lines);
}
inline void Clear(uint32_t ioBase, uint8_t lines) {
    DioClearBits(ioBase, kSerialIo, lines);
}
inline void Put(uint32_t ioBase, uint8_t lines, bool high) {
    if (high) {
        Set(ioBase, lines);
    } else {
        Clear(ioBase, lines);
    }
}
inline uint32_t Test(uint32_t ioBase, uint8_t lines) {
    return DioTestBits(ioBase, kSerialIo, lines);
}

}  // namespace hw::line
