#include "sim/controller.h"

namespace sim {

using namespace serial_io;

namespace {

uint32_t AllOnes(unsigned width) {
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

// A register access: width 1, 2 or 4 at an offset that is a multiple of it.
bool Aligned(uint32_t offset, unsigned width) {
    return (width == 1 || width == 2 || width == 4) && offset % width == 0;
}

constexpr uint8_t kEepromLines = kEepromClock | kEepromDriveEnable | kEepromData;
constexpr uint8_t kMgmtLines = kMgmtClock | kMgmtDriveEnable | kMgmtData;

// Each bus's three bits, as its decoder takes them: clock, drive enable, data.
uint8_t EepromLines(uint8_t serialIo) {
    return static_cast<uint8_t>(((serialIo & kEepromClock) ? I2cLines::kClock : 0) |
                                ((serialIo & kEepromDriveEnable) ? I2cLines::kDrive : 0) |
                                ((serialIo & kEepromData) ? I2cLines::kData : 0));
}
uint8_t MgmtLines(uint8_t serialIo) {
    return static_cast<uint8_t>(((serialIo & kMgmtClock) ? MdioBus::kClock : 0) |
                                ((serialIo & kMgmtDriveEnable) ? MdioBus::kDrive : 0) |
                                ((serialIo & kMgmtData) ? MdioBus::kData : 0));
}

}  // namespace

Controller::Controller(const AdapterConfig& config, Bus bus, const AccessClock& clock)
    : config_(config),
      bus_(bus),
      clock_(clock),
      eeprom_(config.eeprom
                  ? std::make_unique<Eeprom24c02>(*config.eeprom, config.eepromSilentAfter)
                  : nullptr),
      eepromBus_(eeprom_.get(), config.eepromOutputDelay, clock),
      mdio_(config.phys, config.mgmtDataIdle, WiredBit{&internal_[reg::kSerialIo], kMgmtData}) {
    if (eeprom_) {
        eeprom_->Observe(&observations_);
    }
    mdio_.Observe(&observations_);
    PowerOn();
    mdio_.HoldReset();  // SerialIo is 0 at power-on: PhyResetRelease low
}

// The register file powers on 0, but for the revision and the management data line.
void Controller::PowerOn() {
    host_.fill(0);
    internal_.fill(0);
    internal_[reg::kRevision] = config_.revision;
    internal_[reg::kSerialIo] = mdio_.line() ? kMgmtData : 0;
}

void Controller::Reset() {
    ++resets_;
    PowerOn();
    // Comes after PowerOn because it ends by filling in the SerialIo byte that PowerOn zeroed. The
    // old serial_ value still yields the edges: from 0x48, the EEPROM clock falls and the PHY
    // reset is asserted.
    WriteSerialIo(0, true);
}

// Bit 15 always reads 0 here, as WriteByte strips the reset request before storing the byte.
uint32_t Controller::hostCommand() const {
    return static_cast<uint32_t>(host_[0]) | static_cast<uint32_t>(host_[1]) << 8 |
           static_cast<uint32_t>(host_[2]) << 16 | static_cast<uint32_t>(host_[3]) << 24;
}

const Phy* Controller::phy(unsigned address) const {
    for (const Phy& p : mdio_.phys()) {
        if (p.address() == address) {
            return &p;
        }
    }
    return nullptr;
}

SerialLines Controller::LinesAt(uint64_t at) const {
    SerialLines l;
    l.eepromClock = (serial_ & kEepromClock) != 0;
    l.eepromData.stationDrives = (serial_ & kEepromDriveEnable) != 0;
    l.eepromData.stationLevel = (serial_ & kEepromData) != 0;
    l.eepromData.deviceDrives = eepromBus_.TargetDrivingAt(at);
    l.eepromData.deviceLevel = false;  // open drain: it only pulls the line low
    l.mgmtClock = (serial_ & kMgmtClock) != 0;
    l.mgmtData.stationDrives = (serial_ & kMgmtDriveEnable) != 0;
    l.mgmtData.stationLevel = (serial_ & kMgmtData) != 0;
    l.mgmtData.deviceDrives = mdio_.phyDriving();
    l.mgmtData.deviceLevel = mdio_.phyLevel();
    l.mgmtData.idle = config_.mgmtDataIdle;
    l.phyReset = (serial_ & kPhyResetRelease) == 0;
    l.mgmtIntEnable = (serial_ & kMgmtIntEnable) != 0;
    return l;
}

// use, when one of the bytes the access reaches is SerialIo.
SerialIoUse Controller::SerialIoUsed(uint32_t offset, unsigned width, SerialIoUse use) const {
    if (!Aligned(offset, width)) {
        return SerialIoUse::None;
    }
    for (uint32_t at = offset; at < offset + width; ++at) {
        if (at >= reg::kDioData && at < reg::kHostWindow && WindowAddress(at) == reg::kSerialIo) {
            return use;
        }
    }
    return SerialIoUse::None;
}

// The adapter's range: the host registers (command and DIO address, plain bytes), the data
// window, whose bytes reach the internal registers, and on EISA the board identifier and
// the control port further up.  Anything else is no register: it reads all ones and takes
// no write.  An access of width 1, 2 or 4 at a multiple of its width lies within one of
// them, and each of its bytes reaches its own register; any other is no register either.
uint32_t Controller::Read(uint32_t offset, unsigned width) {
    if (probe_ != nullptr) {
        return ProbedRead(offset, width);
    }
    return ReadRegisters(offset, width);
}

uint32_t Controller::Write(uint32_t offset, unsigned width, uint32_t value) {
    if (probe_ != nullptr) {
        return ProbedWrite(offset, width, value);
    }
    return WriteRegisters(offset, width, value);
}

// A probe hears of the access with the lines before it, once the time of the access has
// come (an EEPROM output due now is on the line), and after it.
uint32_t Controller::ProbedRead(uint32_t offset, unsigned width) {
    const SerialLines before = LinesAt(clock_.now - 1), settled = lines();
    const uint32_t v = ReadRegisters(offset, width);
    probe_->Accessed(before, settled, lines(), SerialIoUsed(offset, width, SerialIoUse::Read));
    return v;
}

uint32_t Controller::ProbedWrite(uint32_t offset, unsigned width, uint32_t value) {
    const SerialLines before = LinesAt(clock_.now - 1), settled = lines();
    const SerialIoUse use = SerialIoUsed(offset, width, SerialIoUse::Write);
    WriteRegisters(offset, width, value);
    probe_->Accessed(before, settled, lines(), use);
    return 0;
}

uint32_t Controller::ReadRegisters(uint32_t offset, unsigned width) const {
    if (!Aligned(offset, width)) {
        return AllOnes(width);
    }
    if (offset < reg::kDioData) {
        return ReadHost(offset, width);
    }
    if (offset < reg::kHostWindow) {
        return ReadWindow(offset, width);
    }
    return ReadEisa(offset, width);
}

uint32_t Controller::WriteRegisters(uint32_t offset, unsigned width, uint32_t value) {
    if (!Aligned(offset, width)) {
        return 0;
    }
    if (offset < reg::kDioData) {
        return WriteHost(offset, width, value);
    }
    if (offset < reg::kHostWindow) {
        return WriteWindow(offset, width, value);
    }
    if (bus_ == Bus::Eisa && offset == reg::kEisaControl) {
        eisaControl_ = static_cast<uint8_t>(value);
    }
    return 0;
}

// The bytes of an access, lowest first, each in its own register.
uint32_t Controller::ReadHost(uint32_t offset, unsigned width) const {
    uint32_t v = host_[offset];
    if (width >= 2) {
        v |= static_cast<uint32_t>(host_[offset + 1]) << 8;
    }
    if (width == 4) {
        v |= static_cast<uint32_t>(host_[offset + 2]) << 16 |
             static_cast<uint32_t>(host_[offset + 3]) << 24;
    }
    return v;
}

// Bit 15 of the host command starts the adapter reset and reads back 0.
uint32_t Controller::WriteHost(uint32_t offset, unsigned width, uint32_t value) {
    host_[offset] = static_cast<uint8_t>(value);
    if (width >= 2) {
        host_[offset + 1] = static_cast<uint8_t>(value >> 8);
    }
    if (width == 4) {
        host_[offset + 2] = static_cast<uint8_t>(value >> 16);
        host_[offset + 3] = static_cast<uint8_t>(value >> 24);
    }
    if (host_[reg::kHostCommand + 1] & (reg::kHostReset >> 8)) {
        host_[reg::kHostCommand + 1] &= static_cast<uint8_t>(~(reg::kHostReset >> 8));
        Reset();
    }
    return 0;
}

uint32_t Controller::ReadWindow(uint32_t offset, unsigned width) const {
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) {
        v |= static_cast<uint32_t>(Internal(WindowAddress(offset + i))) << (8 * i);
    }
    return v;
}

uint32_t Controller::WriteWindow(uint32_t offset, unsigned width, uint32_t value) {
    for (unsigned i = 0; i < width; ++i) {
        WriteInternal(WindowAddress(offset + i), static_cast<uint8_t>(value >> (8 * i)));
    }
    return 0;
}

uint32_t Controller::ReadEisa(uint32_t offset, unsigned width) const {
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) {
        const uint32_t at = offset + i;
        uint8_t b = 0xFF;
        if (bus_ == Bus::Eisa && at >= reg::kEisaId && at < reg::kEisaId + 4) {
            b = static_cast<uint8_t>(kEisaBoardId >> (8 * (at - reg::kEisaId)));
        } else if (bus_ == Bus::Eisa && at == reg::kEisaControl) {
            b = eisaControl_;
        }
        v |= static_cast<uint32_t>(b) << (8 * i);
    }
    return v;
}

// One write of SerialIo: the EEPROM bus sees its new clock and data levels, the management
// bus its reset input and then its own lines.  A bus whose bits the write leaves as they
// were sees no edge, only the check that the controller drives no line its device owns.
void Controller::WriteSerialIo(uint8_t value, bool byReset) {
    const uint8_t moved = value ^ serial_;
    serial_ = value;
    if (moved & kEepromLines) {
        eepromBus_.Change(EepromLines(value));
    } else {
        eepromBus_.Unchanged();
    }
    if (moved & kPhyResetRelease) {
        if (value & kPhyResetRelease) {
            mdio_.Release();
        } else {
            mdio_.HoldReset();
        }
    }
    if (moved & kMgmtLines) {
        mdio_.Change(MgmtLines(value));
    } else {
        mdio_.Unchanged();
    }
    if (logging_) {
        Log(value, byReset);
    }
}

void Controller::Log(uint8_t value, bool byReset) {
    SerialLine l;
    l.written = value;
    l.byReset = byReset;
    l.eepromClock = eepromBus_.clock();
    // Data levels come from the buses, so a written 1 can be logged as 0 when a device holds the
    // line low.
    l.eepromData = eepromBus_.data();
    l.eepromDriveEnable = (value & kEepromDriveEnable) != 0;
    l.mgmtClock = (value & kMgmtClock) != 0;
    l.mgmtData = mgmtDataLine();
    l.mgmtDriveEnable = (value & kMgmtDriveEnable) != 0;
    l.mgmtIntEnable = (value & kMgmtIntEnable) != 0;
    l.phyResetRelease = (value & kPhyResetRelease) != 0;
    log_.push_back(l);
}

}  // namespace sim
