// A bench for the hardware layer: one simulated adapter on the PCI or EISA bus, the
// layer's services bound to the machine's ports, EEPROM images built item by item, and
// decoders that turn the SerialIo register's history into the bits on the two serial
// buses, as a logic analyser on the controller's pins would show them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "description/eeprom_image.h"
#include "host/hw_binding.h"
#include "sim/config.h"
#include "sim/controller.h"
#include "sim/line_probe.h"
#include "sim/machine.h"

namespace hw_test {

constexpr uint32_t kPciIoBase = 0x1000;
constexpr uint8_t kEisaSlot = 3;
constexpr uint32_t kEisaIoBase = uint32_t{kEisaSlot} << 12;

using Mac = std::array<uint8_t, 6>;

// An EEPROM image written item by item from a cursor; unwritten bytes are 0xFF, as on an
// erased part.
class EepromImage {
  public:
    EepromImage() { bytes.fill(0xFF); }

    EepromImage& At(uint32_t offset) {
        cursor = offset;
        return *this;
    }
    EepromImage& Byte(uint8_t b) {
        bytes.at(cursor++) = b;
        return *this;
    }
    EepromImage& Bytes(const std::vector<uint8_t>& data) {
        for (uint8_t b : data) {
            Byte(b);
        }
        return *this;
    }
    // The items as the simulator's image builder encodes them.
    EepromImage& Small(uint8_t type, const std::vector<uint8_t>& data) {
        return Bytes(description::eeprom::SmallItem(type, static_cast<uint8_t>(data.size()), data));
    }
    EepromImage& End() {
        return Bytes(description::eeprom::SmallItem(description::eeprom::kEndType, 0, {}));
    }
    // Large item header: the name with bit 7, then the data length, low byte first.
    EepromImage& LargeHeader(uint8_t name, uint16_t length) {
        return Bytes(description::eeprom::LargeItem(name, length, {}));
    }
    EepromImage& Large(uint8_t name, const std::vector<uint8_t>& data) {
        return Bytes(
            description::eeprom::LargeItem(name, static_cast<uint16_t>(data.size()), data));
    }

    // The configuration area (large item 0x51) holding the configuration item of type 10,
    // then the checksum item (type 13) and the list's end tag.  The check value runs from
    // the area's tag through the checksum item's tag.
    EepromImage& ConfigArea(const std::vector<uint8_t>& config, bool goodChecksum = true);

    // A node-address copy: name 2 stores the address as it is, name 3 each byte mirrored;
    // the check value is over the six bytes as stored.
    EepromImage& NodeCopy(const Mac& mac, bool mirrored = false, bool goodCheck = true);

    std::array<uint8_t, 256> bytes;
    uint32_t cursor = 0;
    uint32_t areaTag = 0;
    uint32_t checksumTag = 0;
};

constexpr Mac kMacA = {0x00, 0x40, 0x1E, 0x12, 0x34, 0x56};
constexpr Mac kMacB = {0x00, 0x40, 0x1E, 0xAB, 0xCD, 0xEF};

// The image most tests start from (offsets of its tags in brackets):
//   [00] D1 09 00  configuration area, 9 data bytes (list 2):
//   [03] 54 11 22 33 44  configuration item, type 10
//   [08] 6A lo hi  checksum item, type 13
//   [0B] 78  end of list 2
//   [0C] 78  end of list 1
//   [80] [8B] [96]  three plain copies of kMacA (82 08 00, 6 bytes, check)
//   [A1] [AC]  two mirrored copies of kMacA (83 08 00 ...)
//   [B7] 78  end of list 3
EepromImage StandardImage(const Mac& mac = kMacA);

// Clause 22 PHY identifiers and a status register with the extended-capability bit.
constexpr uint32_t kPhy10Mbps = 0x40005010;
constexpr uint32_t kPhy100Mbps = 0x40005020;
constexpr uint32_t kPhyNational = 0x20005C00;
constexpr uint16_t kStatusExtended = 0x7809;

sim::PhyConfig Phy(uint8_t address, uint32_t id, uint16_t status = kStatusExtended);

sim::AdapterConfig Adapter(const EepromImage& image, std::vector<sim::PhyConfig> phys,
                           uint8_t revision = 0x20);

// One access to SerialIo, in order: a read gives the lines as the controller reports them,
// a write the latches the library set.
struct SerialAccess {
    bool write;
    uint8_t value;
};

enum class Bus { Pci, Eisa };

// The EEPROM timing corners every test runs at (see main.cpp): the EEPROM's tAA in port
// accesses, at once, the default 5 V part and the slowest part a machine may have.
constexpr uint32_t kEepromTimingCorners[] = {0, sim::kDefaultEepromOutputDelay,
                                             sim::kMaxEepromOutputDelay};
// The corner of the run in progress; every bench's EEPROM has it.
uint32_t EepromTiming();
void SetEepromTiming(unsigned corner);
// A test has begun: its benches are counted from the first again.
void TestBegun(const std::string& name);

// The machine with one adapter, and the hardware layer bound to it (host/hw_binding.h).  The
// layer's services are plain routines: a later bench takes the layer over until its end.  Its
// adapter's EEPROM has the tAA of the corner in progress, and at its end it checks that the library
// made exactly the accesses it made at the first corner.
class Bench {
  public:
    explicit Bench(const sim::AdapterConfig& adapter, Bus bus = Bus::Pci,
                   uint16_t deviceId = 0xC210);
    // Whatever a test did, the hardware layer kept the line discipline on both buses.
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Starts a fresh count and a fresh SerialIo history.
    void Mark() {
        baseline_ = machine->stats();
        serial.clear();
        delays.clear();
        portLog.clear();
    }
    uint64_t Reads() const { return machine->stats().port_reads - baseline_.port_reads; }
    uint64_t Writes() const { return machine->stats().port_writes - baseline_.port_writes; }
    uint64_t Accesses() const { return Reads() + Writes(); }

    struct PortAccess {
        bool write;
        unsigned width;
        uint32_t port;  // relative to the I/O base
        uint32_t value;
        bool operator==(const PortAccess&) const = default;
    };

    std::unique_ptr<sim::Machine> machine;
    uint32_t ioBase = 0;
    std::vector<SerialAccess> serial;
    std::vector<uint32_t> delays;
    std::vector<PortAccess> portLog;

  private:
    // What the layer asks of its services: every port access into portLog, every delay into
    // delays; a timer is a failure, as no routine of the layer starts one.
    struct LayerTap final : host::HwBinding::Watcher {
        void PortAccessed(bool write, uint32_t port, unsigned width, uint32_t value) override {
            bench->portLog.push_back({write, width, port - bench->ioBase, value});
        }
        void TimerStarted(uint32_t) override {
            ADD_FAILURE() << "the hardware layer started a timer";
        }
        void TimerCancelled(uintptr_t) override {
            ADD_FAILURE() << "the hardware layer cancelled a timer";
        }
        void Delayed(uint32_t count) override { bench->delays.push_back(count); }
        Bench* bench = nullptr;
    };

    sim::Stats baseline_{};
    // The SerialIo history as the simulated controller decodes it: every access that
    // reaches the register, with the value read or the register as the write left it.
    struct SerialTap : sim::LineProbe {
        void Accessed(const sim::SerialLines&, const sim::SerialLines&, const sim::SerialLines&,
                      sim::SerialIoUse use) override;
        Bench* bench = nullptr;
        sim::Controller* adapter = nullptr;
    };
    SerialTap serialTap_;
    LayerTap layerTap_;
    std::unique_ptr<host::HwBinding> binding_;
};

// SerialIo lines, as the simulated adapter wires them.
using namespace sim::serial_io;

// The EEPROM bus as the controller drives it, the way the two-wire bus defines it: a clock
// high period in which the data line falls is a start 'S', one in which it rises a stop
// 'P'; any other high period is a bit: '0' or '1' driven by the controller, 'z' with the
// line released.  A write that moves the clock and the data line together is '!'.
std::string EepromBusTrace(const std::vector<SerialAccess>& serial);

// The EEPROM bus as the wire carries it (the wired AND of both drivers, from the
// machine's own SerialIo log): as EepromBusTrace, with every bit the level on the line,
// whoever drove it, so the EEPROM's acknowledges and data bits show.
std::string EepromWireTrace(const std::vector<sim::SerialLine>& log);

// What the library read of the EEPROM data line, one character per test of SerialIo (a read
// not followed by the write of a read-modify-write): '0' or '1' for a sample taken while
// EepromClock is high, 'x' for one taken while it is low.
std::string EepromSamples(const std::vector<SerialAccess>& serial);

// The management interface as the station drives it: one character per rising edge of
// MgmtClock, '0' or '1' while the station drives the line, 'z' while it is released, '!'
// when the drive or data changed in the same write as the clock rose.  samples holds the
// data line each time the library tested it (a read of SerialIo not followed by the write
// of a read-modify-write), and sampledWithClockLow counts tests made while the clock was
// low.
struct MiiBus {
    std::string driven;
    std::string samples;
    int sampledWithClockLow = 0;
    int sampleEdges[64] = {};  // rising edges seen before each sample
};

MiiBus MiiBusTrace(const std::vector<SerialAccess>& serial);

// One management frame read back from the driven-bits string.
struct MiiFrame {
    std::string opcode;  // "10" read, "01" write; anything else is shown as it came
    int phy = -1;
    int reg = -1;
    int data = -1;  // the value written; -1 for a read (the station does not drive it)
    bool wellFormed = false;
};

// Splits driven bits (as from MiiBusTrace) into 65-cycle frames, from the start.
std::vector<MiiFrame> MiiFrames(const std::string& driven);

std::string Bits(uint32_t value, int count);

std::string Strip(const std::string& s);

}  // namespace hw_test
