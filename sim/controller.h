// The TLan controller behind an adapter's I/O range: the host register window, the internal
// register file reached through the DIO address and data window, and SerialIo, whose bits
// are the lines of the EEPROM bus and of the management bus.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/config.h"
#include "sim/eeprom_24c02.h"
#include "sim/i2c_lines.h"
#include "sim/line_probe.h"
#include "sim/mdio.h"
#include "sim/observations.h"

namespace sim {

// SerialIo bits, by the line each one drives or reads.
namespace serial_io {
constexpr uint8_t kMgmtIntEnable = 0x80;
constexpr uint8_t kEepromClock = 0x40;
constexpr uint8_t kEepromDriveEnable = 0x20;
constexpr uint8_t kEepromData = 0x10;
constexpr uint8_t kPhyResetRelease = 0x08;
constexpr uint8_t kMgmtClock = 0x04;
constexpr uint8_t kMgmtDriveEnable = 0x02;
constexpr uint8_t kMgmtData = 0x01;
}  // namespace serial_io

// Host window offsets and internal register addresses.
namespace reg {
constexpr uint32_t kHostCommand = 0x00;
constexpr uint32_t kDioAddress = 0x08;
constexpr uint32_t kDioData = 0x0C;
constexpr uint32_t kHostWindow = 0x10;
constexpr uint32_t kEisaId = 0xC80;       // four bytes, first byte lowest
constexpr uint32_t kEisaControl = 0xCE8;  // one byte
constexpr uint32_t kHostReset = 0x8000;   // host command: adapter reset

constexpr unsigned kSerialIo = 0x01;
constexpr unsigned kNetworkConfig = 0x04;
constexpr unsigned kRevision = 0x0C;
constexpr unsigned kInternalSize = 256;
}  // namespace reg

constexpr uint32_t kEisaBoardId = 0x10D15A1E;

// One write of SerialIo and the line levels that resulted from it.
struct SerialLine {
    uint8_t written = 0;   // the register value written (0 for an adapter reset)
    bool byReset = false;  // SerialIo cleared by the adapter reset, not written by the host
    bool eepromClock = false;
    bool eepromData = false;  // the EEPROM data line after the write (wired AND)
    bool eepromDriveEnable = false;
    bool mgmtClock = false;
    bool mgmtData = false;  // the management data line after the write
    bool mgmtDriveEnable = false;
    bool mgmtIntEnable = false;
    bool phyResetRelease = false;
};

class Controller {
  public:
    enum class Bus { Pci, Eisa };

    Controller(const AdapterConfig& config, Bus bus);
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Port access at an offset into the adapter's range.  A width of 1, 2 or 4 at an offset
    // that is not a multiple of it, or an offset with no register, is no register: reads
    // all ones, writes are lost.
    uint32_t Read(uint32_t offset, unsigned width);
    void Write(uint32_t offset, unsigned width, uint32_t value);

    // The library's usual accesses, the short way the machine takes while no probe
    // listens and no line log is kept: a byte of the data window, and the DIO address.
    bool Quiet() const {
        uint16_t watched;  // the two flags that keep every access the long way
        std::memcpy(&watched, &gate_, sizeof watched);
        return watched == 0;
    }
    // Before a short-way access: true when it may take the short way, the access counted
    // for the EEPROM's output on its way.  Nearly always nothing stands in the way: one
    // test of all.
    bool Settle() {
        if (__builtin_expect(std::bit_cast<uint32_t>(gate_) == 0, 1)) {
            return true;
        }
        if (!Quiet()) {
            return false;
        }
        eepromBus_.TickPending();  // nothing else is left in the gate
        return true;
    }
    // The short-way accesses, after Settle.
    uint8_t ReadWindow(uint32_t offset) const { return Internal(WindowAddress(offset)); }
    // Returns the framework's status of the write: 0.
    [[gnu::always_inline]] uint32_t WriteWindow(uint32_t offset, uint8_t byte) {
        const unsigned address = WindowAddress(offset);
        if (address == reg::kSerialIo) {
            return WriteSerialIoShort(byte);
        }
        WriteInternal(address, byte);
        return 0;
    }
    void WriteDioAddress(uint16_t address) {
        host_[reg::kDioAddress] = static_cast<uint8_t>(address);
        host_[reg::kDioAddress + 1] = static_cast<uint8_t>(address >> 8);
    }

    // The adapter reset of the host command register.
    void Reset();

    // Observation.
    Bus bus() const { return bus_; }
    const AdapterConfig& config() const { return config_; }
    // An internal register as a host read of it would return.
    uint8_t Internal(unsigned address) const {
        if (address < reg::kInternalSize) [[likely]] {
            return internal_[address];
        }
        return 0;
    }
    uint8_t serialIo() const { return serial_; }  // the register as last written
    uint16_t dioAddress() const {
        return static_cast<uint16_t>(host_[reg::kDioAddress] | host_[reg::kDioAddress + 1] << 8);
    }
    uint32_t hostCommand() const;
    uint8_t eisaControl() const { return eisaControl_; }
    uint32_t resets() const { return resets_; }
    bool eepromDataLine() const { return eepromBus_.data(); }
    bool mgmtDataLine() const { return mdio_.line(); }
    // Breaches of the line discipline by the library on the two serial buses.
    const LineViolations& eepromViolations() const { return eepromBus_.violations(); }
    const MdioViolations& mgmtViolations() const { return mdio_.violations(); }

    // Read-only: SerialIo as last written is what both buses see.
    const MdioBus& mdio() const { return mdio_; }
    // The PHY at a management address, or null.
    const Phy* phy(unsigned address) const;
    const Eeprom24c02* eeprom() const { return eeprom_.get(); }

    // The bytes and frames its EEPROM and management bus carried (see Observations).
    const Observations& observations() const { return observations_; }
    void ClearObservations() { observations_.Clear(); }
    // The serial lines as a probe on the board sees them now.
    SerialLines lines() const;
    // A probe told of every port access the controller decodes from now on (null: none).
    void SetProbe(LineProbe* probe) {
        probe_ = probe;
        gate_.probed = probe != nullptr;
    }

    void SetSerialLog(bool on) { gate_.logging = on; }
    const std::vector<SerialLine>& serialLog() const { return log_; }
    void ClearSerialLog() { log_.clear(); }

  private:
    // The data window byte at `offset` reaches internal register (DIO address & ~3) + k.
    unsigned WindowAddress(uint32_t offset) const {
        return (dioAddress() & ~3u) + (offset - reg::kDioData);
    }
    // One port access to the adapter has passed (see I2cLines::Tick).
    void Tick() { eepromBus_.Tick(); }
    // SerialIo as written, its two data bits read from the lines.
    uint8_t SerialIoLevels() const {
        uint8_t v =
            serial_ & static_cast<uint8_t>(~(serial_io::kEepromData | serial_io::kMgmtData));
        v |= eepromBus_.data() ? serial_io::kEepromData : 0;
        v |= mdio_.line() ? serial_io::kMgmtData : 0;
        return v;
    }
    // The register file holds SerialIo as a read returns it: its data bits are wired to
    // the two data lines (each bus's decoder sets its own), the others are the register as
    // written.
    void ReadBackSerialIo() { internal_[reg::kSerialIo] = SerialIoLevels(); }
    // The register takes a host write that moves the bits `moved`; the read-back copy takes
    // every one of them but the data bits.
    void Latch(uint8_t value, uint8_t moved) {
        constexpr uint8_t kDataBits = serial_io::kEepromData | serial_io::kMgmtData;
        ++observations_.serialWrites;
        serial_ = value;
        internal_[reg::kSerialIo] ^= static_cast<uint8_t>(moved & ~kDataBits);
    }
    void WriteInternal(unsigned address, uint8_t byte) {
        if (address == reg::kSerialIo) {
            WriteSerialIo(byte, false);
        } else if (address < reg::kInternalSize && address != reg::kRevision) {
            internal_[address] = byte;
        }
    }
    uint32_t ReadRegisters(uint32_t offset, unsigned width) const;
    void WriteRegisters(uint32_t offset, unsigned width, uint32_t value);
    bool ReadByte(uint32_t offset, uint8_t* byte) const;
    bool WriteByte(uint32_t offset, uint8_t byte, bool* reset);
    void WriteSerialIo(uint8_t value, bool byReset);
    // A host write of SerialIo the short way (no line log): nearly every one moves the
    // lines of one bus only, and ends in that bus's decoder; the others take WriteSerialIo.
    // Out of line, so that the window write that ends in it calls nothing; returns the
    // framework's status of the write: 0.
    [[gnu::noinline]] uint32_t WriteSerialIoShort(uint8_t value) {
        const uint8_t moved = value ^ serial_;
        if ((moved & serial_io::kPhyResetRelease) == 0) {
            if ((moved & kMgmtLines) == 0) {
                Latch(value, moved);
                mdio_.Unchanged();
                DriveEepromBus(value);  // with no bit moved: the ownership check alone
                return 0;
            }
            if ((moved & kEepromLines) == 0) {
                Latch(value, moved);
                eepromBus_.Unchanged();
                DriveMgmtBus(value);
                return 0;
            }
        }
        WriteSerialIo(value, false);
        return 0;
    }
    [[gnu::noinline]] void WriteSerialIoInOrder(uint8_t value, bool byReset, uint8_t moved);
    static constexpr uint8_t kEepromLines =
        serial_io::kEepromClock | serial_io::kEepromDriveEnable | serial_io::kEepromData;
    static constexpr uint8_t kMgmtLines =
        serial_io::kMgmtClock | serial_io::kMgmtDriveEnable | serial_io::kMgmtData;
    // Each bus's three bits lie in SerialIo in the order its decoder takes them.
    static_assert(serial_io::kEepromData * I2cLines::kDrive == serial_io::kEepromDriveEnable &&
                  serial_io::kEepromData * I2cLines::kClock == serial_io::kEepromClock);
    static_assert(serial_io::kMgmtData * MdioBus::kDrive == serial_io::kMgmtDriveEnable &&
                  serial_io::kMgmtData * MdioBus::kClock == serial_io::kMgmtClock);
    void DriveEepromBus(uint8_t value) {
        eepromBus_.Change(static_cast<uint8_t>((value & kEepromLines) / serial_io::kEepromData));
    }
    void DriveMgmtBus(uint8_t value) {
        mdio_.Change(static_cast<uint8_t>((value & kMgmtLines) / serial_io::kMgmtData));
    }
    void Log(uint8_t value, bool byReset);
    void PowerOn();
    SerialIoUse SerialIoUsed(uint32_t offset, unsigned width, SerialIoUse use) const;

    AdapterConfig config_;
    Bus bus_;
    std::array<uint8_t, reg::kHostWindow> host_{};
    std::array<uint8_t, reg::kInternalSize> internal_{};
    // What keeps an access off the short way, in four bytes Settle reads at once.
    struct Gate {
        bool probed = false;
        bool logging = false;        // the SerialIo line log is on
        bool outputPending = false;  // the EEPROM bus keeps it
        bool unused = false;
    };
    static_assert(sizeof(Gate) == 4);
    Gate gate_;

    std::unique_ptr<Eeprom24c02> eeprom_;
    I2cLines eepromBus_;
    MdioBus mdio_;

    uint8_t serial_ = 0;
    uint8_t eisaControl_ = 0;
    uint32_t resets_ = 0;

    Observations observations_;
    LineProbe* probe_ = nullptr;
    std::vector<SerialLine> log_;
};

}  // namespace sim
