// A management frame is 65 clock cycles.  The clock rests high; the station changes and
// samples the data line only between cycles, so every bit it sends is in place before the
// rising edge that the PHY samples, and every sample follows a rising edge at which the
// PHY has changed what it drives.
#include "hw/mii.h"

#include "hw/dio.h"
#include "hw/serial_lines.h"

namespace hw {

namespace {

constexpr uint16_t kReadStartOpcode[4] = {0, 1, 1, 0};   // start 01, opcode 10
constexpr uint16_t kWriteStartOpcode[4] = {0, 1, 0, 1};  // start 01, opcode 01
constexpr int kPreambleCycles = 32;

using line::Clear;
using line::Set;

// Clock low, then high: the PHY samples and changes its output at the rising edge.
void Cycle(uint32_t ioBase) {
    DioPulseLow(ioBase, kSerialIo, line::MgmtClock);
}

uint32_t Sample(uint32_t ioBase) {
    return line::Test(ioBase, line::MgmtData);
}

void SendBit(uint32_t ioBase, uint32_t bit) {
    line::Put(ioBase, line::MgmtData, bit != 0);
    Cycle(ioBase);
}

void SendField(uint32_t ioBase, uint32_t value, uint32_t topMask) {
    for (uint32_t mask = topMask; mask != 0; mask >>= 1) {
        SendBit(ioBase, value & mask);
    }
}

void SendStartOpcode(uint32_t ioBase, const uint16_t (&table)[4]) {
    for (uint16_t entry : table) {
        SendBit(ioBase, entry);
    }
}

// Frame start: interrupts off, line released for the preamble (its idle level gives
// the ones), then the clock held low while the station takes the line.
void Preamble(uint32_t ioBase) {
    Clear(ioBase, line::MgmtIntEnable);
    Clear(ioBase, line::MgmtDriveEnable);
    for (int i = 0; i < kPreambleCycles; ++i) {
        Cycle(ioBase);
    }
    Clear(ioBase, line::MgmtClock);
    Set(ioBase, line::MgmtDriveEnable);
}

}  // namespace

Status MiiRead(uint32_t ioBase, uint16_t phy, uint16_t reg, uint16_t* value) {
    Preamble(ioBase);
    SendStartOpcode(ioBase, kReadStartOpcode);
    SendField(ioBase, phy, 0x10);
    SendField(ioBase, reg, 0x10);

    // Turnaround: release the line; an answering PHY drives its second bit low.
    Clear(ioBase, line::MgmtDriveEnable);
    Cycle(ioBase);
    const uint32_t unanswered = Sample(ioBase);
    Cycle(ioBase);

    uint16_t data = 0;
    Status status = kOk;
    if (unanswered == 0) {
        for (uint32_t mask = 0x8000; mask != 0; mask >>= 1) {
            if (Sample(ioBase) != 0) {
                data = static_cast<uint16_t>(data | mask);
            }
            Cycle(ioBase);
        }
    } else {
        // The frame keeps its full length so that every PHY sees it end.
        for (int i = 0; i < 16; ++i) {
            Cycle(ioBase);
        }
        status = kMiiNoAnswer;
    }

    Cycle(ioBase);  // idle
    Set(ioBase, line::MgmtIntEnable);
    *value = data;
    return status;
}

Status MiiWrite(uint32_t ioBase, uint16_t phy, uint16_t reg, uint16_t value) {
    Preamble(ioBase);
    SendStartOpcode(ioBase, kWriteStartOpcode);
    SendField(ioBase, phy, 0x10);
    SendField(ioBase, reg, 0x10);
    SendField(ioBase, 0x2, 0x2);  // turnaround: 1, then 0
    SendField(ioBase, value, 0x8000);

    Clear(ioBase, line::MgmtDriveEnable);
    Cycle(ioBase);  // idle, line released
    Set(ioBase, line::MgmtIntEnable);
    return kOk;
}

}  // namespace hw
