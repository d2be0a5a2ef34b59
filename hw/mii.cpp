// A management frame is 65 clock cycles.  The clock rests high; the station changes and
// samples the data line only between cycles, so every bit it sends is in place before the
// rising edge that the PHY samples, and every sample follows a rising edge at which the
// PHY has changed what it drives.
#include "hw/mii.h"

#include "hw/dio.h"
#include "hw/serial_lines.h"

namespace hw {

namespace {

// Clause 22 frame fields.
constexpr uint32_t kStart = 0b01;
constexpr uint32_t kOpcodeRead = 0b10;
constexpr uint32_t kOpcodeWrite = 0b01;
constexpr uint32_t kWriteTurnaround = 0b10;
constexpr uint32_t kStartBits = 2;
constexpr uint32_t kOpcodeBits = 2;
constexpr uint32_t kAddressBits = 5;
constexpr uint32_t kTurnaroundBits = 2;
constexpr uint32_t kDataBits = 16;
constexpr uint32_t kPreambleCycles = 32;

using line::Clear;
using line::Set;

// Clock low, then high: the PHY samples and changes its output at the rising edge.
void Cycle(uint32_t ioBase) {
    DioPulseLow(ioBase, kSerialIo, line::MgmtClock);
}

void Cycles(uint32_t ioBase, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        Cycle(ioBase);
    }
}

uint32_t Sample(uint32_t ioBase) {
    return line::Test(ioBase, line::MgmtData);
}

// The low width bits of value, most significant first, one cycle each.
void SendBits(uint32_t ioBase, uint32_t value, uint32_t width) {
    for (uint32_t bit = width; bit-- > 0;) {
        line::Put(ioBase, line::MgmtData, ((value >> bit) & 1u) != 0);
        Cycle(ioBase);
    }
}

// Frame start: interrupts off, line released for the preamble (its idle level gives
// the ones), then the clock held low while the station takes the line.
void Preamble(uint32_t ioBase) {
    Clear(ioBase, line::MgmtIntEnable);
    Clear(ioBase, line::MgmtDriveEnable);
    Cycles(ioBase, kPreambleCycles);
    Clear(ioBase, line::MgmtClock);
    Set(ioBase, line::MgmtDriveEnable);
}

}  // namespace

Status MiiRead(uint32_t ioBase, uint16_t phy, uint16_t reg, uint16_t* value) {
    Preamble(ioBase);
    SendBits(ioBase, kStart, kStartBits);
    SendBits(ioBase, kOpcodeRead, kOpcodeBits);
    SendBits(ioBase, phy, kAddressBits);
    SendBits(ioBase, reg, kAddressBits);

    // Turnaround: release the line; an answering PHY drives its second bit low.
    Clear(ioBase, line::MgmtDriveEnable);
    Cycle(ioBase);
    const uint32_t unanswered = Sample(ioBase);
    Cycle(ioBase);

    uint16_t data = 0;
    Status status = kOk;
    if (unanswered == 0) {
        for (uint32_t bit = kDataBits; bit-- > 0;) {
            if (Sample(ioBase) != 0) {
                data = static_cast<uint16_t>(data | (1u << bit));
            }
            Cycle(ioBase);
        }
    } else {
        // The frame keeps its full length so that every PHY sees it end.
        Cycles(ioBase, kDataBits);
        status = kMiiNoAnswer;
    }

    Cycle(ioBase);  // idle
    Set(ioBase, line::MgmtIntEnable);
    *value = data;
    return status;
}

Status MiiWrite(uint32_t ioBase, uint16_t phy, uint16_t reg, uint16_t value) {
    Preamble(ioBase);
    SendBits(ioBase, kStart, kStartBits);
    SendBits(ioBase, kOpcodeWrite, kOpcodeBits);
    SendBits(ioBase, phy, kAddressBits);
    SendBits(ioBase, reg, kAddressBits);
    SendBits(ioBase, kWriteTurnaround, kTurnaroundBits);
    SendBits(ioBase, value, kDataBits);

    Clear(ioBase, line::MgmtDriveEnable);
    Cycle(ioBase);  // idle, line released
    Set(ioBase, line::MgmtIntEnable);
    return kOk;
}

}  // namespace hw
