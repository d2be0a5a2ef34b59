// The EEPROM bus, driven bit by bit through the SerialIo lines.  The clock rests low; the
// data line is changed only while the clock is low, except for the start condition, which
// changes it while the clock is high.
#include "hw/eeprom.h"

#include "hw/dio.h"
#include "hw/serial_lines.h"

namespace hw {

namespace {

// The select byte: device code 1010, chip address 000, then the direction bit.
constexpr uint8_t kSelectWrite = 0xA0;
constexpr uint8_t kSelectRead = 0xA1;
constexpr uint16_t kWrite = 0;
constexpr uint16_t kRead = 1;

using line::Clear;
using line::Set;

void Pulse(uint32_t ioBase) {
    DioPulseHigh(ioBase, kSerialIo, line::EepromClock);
}
uint32_t DataLine(uint32_t ioBase) {
    return line::Test(ioBase, line::EepromData);
}

void PutBit(uint32_t ioBase, bool one) {
    line::Put(ioBase, line::EepromData, one);
    Pulse(ioBase);
}

void EepromSendByte(uint32_t ioBase, uint8_t byte) {
    for (uint32_t mask = 0x80; mask != 0; mask >>= 1) {
        PutBit(ioBase, (byte & mask) != 0);
    }
}

// The ninth clock: the line released, an acknowledging EEPROM holds it low.  Unless
// keepReleased, the controller takes the line back afterwards.
uint32_t EepromAck(uint32_t ioBase, bool keepReleased) {
    Clear(ioBase, line::EepromDriveEnable);
    Set(ioBase, line::EepromClock);
    const bool acknowledged = DataLine(ioBase) == 0;
    Clear(ioBase, line::EepromClock);
    if (!keepReleased) {
        Set(ioBase, line::EepromDriveEnable);
    }
    return acknowledged ? 1u : 0u;
}

// Start condition, select byte, acknowledge.  Raising clock and data first also ends
// whatever an earlier, failed transfer left on the bus.
uint32_t EepromStart(uint32_t ioBase, uint16_t direction) {
    Set(ioBase, line::EepromClock);
    Set(ioBase, line::EepromData);
    Set(ioBase, line::EepromDriveEnable);
    Clear(ioBase, line::EepromData);  // data falls while the clock is high
    Clear(ioBase, line::EepromClock);
    const bool read = direction != kWrite;
    EepromSendByte(ioBase, read ? kSelectRead : kSelectWrite);
    // After a read select the line stays released for the data that follows.
    return EepromAck(ioBase, read);
}

// Meant as a stop condition, data rising while the clock is high.  It follows only a
// read, after which the controller no longer drives the line: these steps put nothing on
// the wire and no stop condition reaches the EEPROM.  The line rests released and high
// until the next start condition.
void EepromStop(uint32_t ioBase) {
    Clear(ioBase, line::EepromData);
    Set(ioBase, line::EepromClock);
    Set(ioBase, line::EepromData);
    Clear(ioBase, line::EepromDriveEnable);
}

}  // namespace

Status EepromReadByte(uint32_t ioBase, uint32_t offset, uint8_t* destination) {
    *destination = 0;
    if (offset >= kEepromSize) {
        return kEepromOffsetRange;
    }
    if (EepromStart(ioBase, kWrite) == 0) {
        return kEepromNoAck;
    }
    EepromSendByte(ioBase, static_cast<uint8_t>(offset));
    if (EepromAck(ioBase, false) == 0) {
        return kEepromNoAck;
    }
    if (EepromStart(ioBase, kRead) == 0) {  // repeated start
        return kEepromNoAck;
    }
    uint8_t byte = 0;
    for (uint32_t mask = 0x80; mask != 0; mask >>= 1) {
        Set(ioBase, line::EepromClock);
        if (DataLine(ioBase) != 0) {
            byte = static_cast<uint8_t>(byte | mask);
        }
        Clear(ioBase, line::EepromClock);
    }
    *destination = byte;
    Pulse(ioBase);  // no acknowledge from the reader: the line stays released
    EepromStop(ioBase);
    return kOk;
}

Status EepromRead(uint32_t ioBase, uint32_t offset, uint32_t count, uint8_t* buffer) {
    for (uint32_t index = 0; index < count; ++index) {
        const Status status = EepromReadByte(ioBase, offset + index, buffer + index);
        if (status != kOk) {
            return status;
        }
    }
    return kOk;
}

}  // namespace hw
