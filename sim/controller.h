// The TLan controller behind an adapter's I/O range: the host register window, the internal
// register file reached through the DIO address and data window, and SerialIo, whose bits
// are the lines of the EEPROM bus and of the management bus.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/access_clock.h"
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

    // clock: the machine's time, which the EEPROM's output timing follows.
    Controller(const AdapterConfig& config, Bus bus, const AccessClock& clock);
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Port access at an offset into the adapter's range.  A width of 1, 2 or 4 at an offset
    // that is not a multiple of it, or an offset with no register, is no register: reads
    // all ones, writes are lost.  Each byte of an access reaches its own register.
    // Write returns the framework's status of the access: 0.
    uint32_t Read(uint32_t offset, unsigned width);
    uint32_t Write(uint32_t offset, unsigned width, uint32_t value);

    // The adapter reset of the host command register.
    void Reset();

    // Observation.
    Bus bus() const { return bus_; }
    const AdapterConfig& config() const { return config_; }
    // An internal register as a host read of it would return.
    uint8_t Internal(unsigned address) const {
        if (address == reg::kSerialIo) {
            return SerialIoLevels();
        }
        return address < reg::kInternalSize ? internal_[address] : 0;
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
    // EEPROM clock rises that came before the EEPROM's output was valid.
    uint64_t eepromTimingViolations() const { return eepromBus_.timingViolations(); }

    // Read-only: SerialIo as last written is what both buses see.
    const MdioBus& mdio() const { return mdio_; }
    // The PHY at a management address, or null.
    const Phy* phy(unsigned address) const;
    const Eeprom24c02* eeprom() const { return eeprom_.get(); }

    // The bytes and frames its EEPROM and management bus carried (see Observations).
    const Observations& observations() const { return observations_; }
    void ClearObservations() { observations_.Clear(); }
    // The serial lines as a probe on the board sees them now.
    SerialLines lines() const { return LinesAt(clock_.now); }
    // A probe told of every port access the controller decodes from now on (null: none).
    void SetProbe(LineProbe* probe) { probe_ = probe; }
    bool probed() const { return probe_ != nullptr; }

    void SetSerialLog(bool on) { logging_ = on; }
    const std::vector<SerialLine>& serialLog() const { return log_; }
    void ClearSerialLog() { log_.clear(); }

  private:
    friend class PortShortcut;  // takes the usual accesses to their region (port_shortcut.h)

    // The data window byte at `offset` reaches internal register (DIO address & ~3) + k.
    unsigned WindowAddress(uint32_t offset) const {
        return (dioAddress() & ~3u) + (offset - reg::kDioData);
    }
    // SerialIo as a read returns it: the bits as written, but for the two data bits, which
    // read the lines.  The management bus's decoder keeps its line's level in the register
    // file's SerialIo byte; the EEPROM's output depends on the time, so its bit is asked of
    // the bus.
    uint8_t SerialIoLevels() const {
        uint8_t v =
            serial_ & static_cast<uint8_t>(~(serial_io::kEepromData | serial_io::kMgmtData));
        v |= internal_[reg::kSerialIo] & serial_io::kMgmtData;
        v |= eepromBus_.data() ? serial_io::kEepromData : 0;
        return v;
    }
    // The lines at machine time `at`: now, or the end of the last access before it.
    SerialLines LinesAt(uint64_t at) const;
    uint32_t ProbedRead(uint32_t offset, unsigned width);
    uint32_t ProbedWrite(uint32_t offset, unsigned width, uint32_t value);
    // Each returns the access's value or the framework's status of the write: 0.
    uint32_t ReadRegisters(uint32_t offset, unsigned width) const;
    uint32_t WriteRegisters(uint32_t offset, unsigned width, uint32_t value);
    uint32_t ReadHost(uint32_t offset, unsigned width) const;
    uint32_t WriteHost(uint32_t offset, unsigned width, uint32_t value);
    uint32_t ReadWindow(uint32_t offset, unsigned width) const;
    uint32_t WriteWindow(uint32_t offset, unsigned width, uint32_t value);
    uint32_t ReadEisa(uint32_t offset, unsigned width) const;
    // The revision register is read-only; addresses past the file take nothing.
    void WriteInternal(unsigned address, uint8_t byte) {
        if (address == reg::kSerialIo) {
            ++observations_.serialWrites;
            WriteSerialIo(byte, false);
        } else if (address < reg::kInternalSize && address != reg::kRevision) {
            internal_[address] = byte;
        }
    }
    void WriteSerialIo(uint8_t value, bool byReset);
    void Log(uint8_t value, bool byReset);
    void PowerOn();
    SerialIoUse SerialIoUsed(uint32_t offset, unsigned width, SerialIoUse use) const;

    AdapterConfig config_;
    Bus bus_;
    const AccessClock& clock_;
    std::array<uint8_t, reg::kHostWindow> host_{};
    std::array<uint8_t, reg::kInternalSize> internal_{};

    std::unique_ptr<Eeprom24c02> eeprom_;
    I2cLines eepromBus_;
    MdioBus mdio_;

    uint8_t serial_ = 0;
    uint8_t eisaControl_ = 0;
    uint32_t resets_ = 0;

    Observations observations_;
    LineProbe* probe_ = nullptr;
    bool logging_ = false;  // the SerialIo line log is kept
    std::vector<SerialLine> log_;
};

}  // namespace sim
