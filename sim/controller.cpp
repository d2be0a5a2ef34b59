/*
 * Routes port accesses to the host registers, the internal register file behind the DIO window
 * and, for SerialIo, the EEPROM and management buses. Read and Write call Tick first and then move
 * one byte at a time, lowest offset first, through ReadByte and WriteByte. A byte that lands on
 * SerialIo passes to WriteSerialIo, which tells both buses which lines moved and then refreshes
 * the read-back copy. Two copies must stay in step: serial_ holds what was last written,
 * internal_[kSerialIo] what a read returns, its data bits taken from the lines.
 */
#include "sim/controller.h"

namespace sim {

using namespace serial_io;

namespace {

// Tells the probe of one access with the lines before and after it.
class ProbedAccess {
  public:
    // A null probe makes the whole object do nothing; otherwise the lines are captured here,
    // before the access changes them.
    ProbedAccess(const Controller& controller, LineProbe* probe, SerialIoUse use)
        : controller_(controller), probe_(probe), use_(use) {
        if (probe_) {
            before_ = controller_.lines();
        }
    }
    // Reports at scope exit, so a register write made in that scope is already visible in the last
    // set of lines.
    ~ProbedAccess() {
        if (probe_) {
            probe_->Accessed(before_, settled_, controller_.lines(), use_);
        }
    }
    // The time of the access has passed for the EEPROM's output on its way to the line.
    void Settled() {
        if (probe_) {
            settled_ = controller_.lines();
        }
    }
    // A copy would report the same access a second time from its own destructor.
    ProbedAccess(const ProbedAccess&) = delete;
    ProbedAccess& operator=(const ProbedAccess&) = delete;

  private:
    const Controller& controller_;
    LineProbe* probe_;
    SerialIoUse use_;
    SerialLines before_;
    SerialLines settled_;
};

}  // namespace

// Both buses receive the address of the SerialIo byte in internal_, and the EEPROM bus the raw
// eeprom_ pointer. Members are built in declaration order, so internal_, gate_ and eeprom_ must
// stay declared ahead of the buses.
Controller::Controller(const AdapterConfig& config, Bus bus)
    : config_(config),
      bus_(bus),
      eeprom_(config.eeprom
                  ? std::make_unique<Eeprom24c02>(*config.eeprom, config.eepromSilentAfter)
                  : nullptr),
      eepromBus_(eeprom_.get(), config.eepromOutputDelay,
                 WiredBit{&internal_[reg::kSerialIo], kEepromData}, gate_.outputPending),
      mdio_(config.phys, config.mgmtDataIdle, WiredBit{&internal_[reg::kSerialIo], kMgmtData}) {
    // Done in the body because observations_ is declared after the buses and does not exist yet
    // while they are built.
    if (eeprom_) {
        eeprom_->Observe(&observations_);
    }
    mdio_.Observe(&observations_);
    PowerOn();
    // Called directly since serial_ already starts at 0: a write of 0 would move no bit and so
    // never reach HoldReset.
    mdio_.HoldReset();  // SerialIo is 0 at power-on: PhyResetRelease low
    ReadBackSerialIo();
}

// Leaves serial_ alone, so the SerialIo byte is wrong until the caller brings it back in line with
// the buses. The EISA control byte also keeps its value.
void Controller::PowerOn() {
    host_.fill(0);
    internal_.fill(0);
    internal_[reg::kRevision] = config_.revision;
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

// Returns false and leaves *byte untouched where there is no register.
bool Controller::ReadByte(uint32_t offset, uint8_t* byte) const {
    if (offset < reg::kDioData) {
        *byte = host_[offset];
        return true;
    }
    if (offset < reg::kHostWindow) {
        *byte = Internal(WindowAddress(offset));
        return true;
    }
    // Lowest byte first: 0xC80 gives 0x1E and 0xC83 gives 0x10.
    if (bus_ == Bus::Eisa && offset >= reg::kEisaId && offset < reg::kEisaId + 4) {
        *byte = static_cast<uint8_t>(kEisaBoardId >> (8 * (offset - reg::kEisaId)));
        return true;
    }
    if (bus_ == Bus::Eisa && offset == reg::kEisaControl) {
        *byte = eisaControl_;
        return true;
    }
    return false;
}

bool Controller::WriteByte(uint32_t offset, uint8_t byte, bool* reset) {
    if (offset < reg::kDioData) {
        // The reset is only noted here, so that the other bytes of the same write are stored first
        // and then cleared with everything else.
        if (offset == reg::kHostCommand + 1 && (byte & (reg::kHostReset >> 8))) {
            *reset = true;
            byte &= static_cast<uint8_t>(~(reg::kHostReset >> 8));
        }
        host_[offset] = byte;
        return true;
    }
    if (offset < reg::kHostWindow) {
        // The low two bits of the DIO address are dropped: with 0x03 there, offset 0x0D still
        // reaches register 1, SerialIo. Writes to the revision register or past the register file
        // are lost.
        WriteInternal(WindowAddress(offset), byte);
        return true;
    }
    if (bus_ == Bus::Eisa && offset >= reg::kEisaId && offset < reg::kEisaId + 4) {
        return true;  // read-only
    }
    if (bus_ == Bus::Eisa && offset == reg::kEisaControl) {
        eisaControl_ = byte;
        return true;
    }
    return false;
}

SerialLines Controller::lines() const {
    SerialLines l;
    l.eepromClock = (serial_ & kEepromClock) != 0;
    l.eepromData.stationDrives = (serial_ & kEepromDriveEnable) != 0;
    // Taken from serial_, since the data bits of the read-back copy show the line and not what the
    // station drives.
    l.eepromData.stationLevel = (serial_ & kEepromData) != 0;
    l.eepromData.deviceDrives = eepromBus_.targetDriving();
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
    // The same test as in ReadRegisters and WriteRegisters, so an access they refuse is not
    // reported as a use of SerialIo.
    if (width == 0 || width > 4 || offset % width != 0) {
        return SerialIoUse::None;
    }
    for (uint32_t at = offset; at < offset + width; ++at) {
        if (at >= reg::kDioData && at < reg::kHostWindow &&
            (dioAddress() & ~3u) + (at - reg::kDioData) == reg::kSerialIo) {
            return use;
        }
    }
    return SerialIoUse::None;
}

uint32_t Controller::Read(uint32_t offset, unsigned width) {
    if (probe_ != nullptr) {
        ProbedAccess probe(*this, probe_, SerialIoUsed(offset, width, SerialIoUse::Read));
        // Time passes before the registers are touched, so a read sees EEPROM output that has just
        // become due. The return value is computed before the probe object is destroyed and
        // reports.
        Tick();
        probe.Settled();
        return ReadRegisters(offset, width);
    }
    Tick();
    return ReadRegisters(offset, width);
}

void Controller::Write(uint32_t offset, unsigned width, uint32_t value) {
    if (probe_ != nullptr) {
        ProbedAccess probe(*this, probe_, SerialIoUsed(offset, width, SerialIoUse::Write));
        Tick();
        probe.Settled();
        WriteRegisters(offset, width, value);
        return;
    }
    Tick();
    WriteRegisters(offset, width, value);
}

uint32_t Controller::ReadRegisters(uint32_t offset, unsigned width) const {
    // Width 4 is handled apart because shifting a 32-bit value by 32 is undefined.
    uint32_t ones = width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    if (width == 0 || width > 4 || offset % width != 0) {
        return ones;
    }
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) {
        uint8_t b = 0xFF;
        // Each byte without a register reads 0xFF on its own: four bytes at 0xCE8 on EISA, with
        // 0x01 in the control byte, give 0xFFFFFF01.
        if (!ReadByte(offset + i, &b)) {
            b = 0xFF;
        }
        v |= static_cast<uint32_t>(b) << (8 * i);
    }
    return v;
}

void Controller::WriteRegisters(uint32_t offset, unsigned width, uint32_t value) {
    if (width == 0 || width > 4 || offset % width != 0) {
        return;
    }
    bool reset = false;
    for (unsigned i = 0; i < width; ++i) {
        WriteByte(offset + i, static_cast<uint8_t>(value >> (8 * i)), &reset);
    }
    if (reset) {
        Reset();
    }
}

// One write of SerialIo: the EEPROM bus sees the new clock and data levels, the management
// bus its reset input and, on a rising clock, the data line as it now stands.  A bus whose
// bits the write leaves as they were sees no edge.
void Controller::WriteSerialIo(uint8_t value, bool byReset) {
    // Must be taken before serial_ is overwritten, or no line would ever appear to move.
    const uint8_t moved = value ^ serial_;
    observations_.serialWrites += byReset ? 0 : 1;
    serial_ = value;
    WriteSerialIoInOrder(value, byReset, moved);
    // Must follow the bus calls, which can change who pulls the data lines.
    ReadBackSerialIo();
}

// The same, one bus after the other with the reset input between them, and logged.
void Controller::WriteSerialIoInOrder(uint8_t value, bool byReset, uint8_t moved) {
    // Going from 0x40 to 0x44 moves just the management clock: the EEPROM bus gets Unchanged and
    // the management bus gets Change(4).
    if (moved & kEepromLines) {
        DriveEepromBus(value);
    } else {
        eepromBus_.Unchanged();
    }
    // Handled ahead of the management lines, so a write that sets both the release bit and the
    // clock releases the PHYs before the bus sees the edge.
    if (moved & kPhyResetRelease) {
        if (value & kPhyResetRelease) {
            mdio_.Release();
        } else {
            mdio_.HoldReset();
        }
    }
    if (moved & kMgmtLines) {
        DriveMgmtBus(value);
    } else {
        mdio_.Unchanged();
    }
    if (gate_.logging) {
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
