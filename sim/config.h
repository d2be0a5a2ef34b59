// A simulated machine as plain data: what a machine file describes, before it runs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct BarConfig {
    bool io = true;         // I/O space; false: memory space
    uint32_t base = 0;      // the value the register holds at power-up
    uint32_t size = 0;      // decoded length, a power of two (I/O at least 4, memory at least 16)
    bool readOnly = false;  // fault: writes are ignored, so sizing reads back the value itself
    bool decode16 = false;  // I/O only: a 16-bit decoder, whose bits 16-31 read 0
    // I/O only: reads bit 0 clear after all ones are written to its low byte, until the
    // next write there, so the size mask reads like a memory register's.
    bool sizeMaskBit0Clear = false;
};

// A reset by control bit 15 lasts this many management frames (to any address) by default.
constexpr uint32_t kDefaultResetFrames = 2;
// The EEPROM's tAA (clock low to data out valid) in port accesses of about 1 us each.  24C02
// datasheets give at most 0.9 us at 5 V (1 access, the default) and 3.5 to 4.5 us on
// low-voltage parts (3 accesses, the slowest a machine may have).
constexpr uint32_t kDefaultEepromOutputDelay = 1;
constexpr uint32_t kMaxEepromOutputDelay = 3;

// Status register bits that latch an event (IEEE 802.3 22.2.4.2.13, 22.2.4.2.14,
// 22.2.4.2.11): PhyConfig::latched names them by the bit they hold.
constexpr uint16_t kLatchedLinkLoss = 0x0004;     // link status reads 0 once
constexpr uint16_t kLatchedJabber = 0x0002;       // jabber detect reads 1 once
constexpr uint16_t kLatchedRemoteFault = 0x0010;  // remote fault reads 1 once

struct PhyConfig {
    uint8_t address = 0;  // management address, 0-31
    uint32_t id = 0;      // register 2 in bits 16-31, register 3 in bits 0-15
    // Register 1 as the PHY stands: its ability bits, and the link (bit 2), jabber (bit 1)
    // and remote fault (bit 4) as the medium gives them now.
    uint16_t status = 0;
    uint16_t control = 0;      // register 0 after reset
    uint16_t advertise = 0;    // register 4 after reset
    uint16_t linkPartner = 0;  // register 5
    // Events the status latches hold as the PHY leaves a reset, power-on included: a mask
    // of kLatchedLinkLoss, kLatchedJabber and kLatchedRemoteFault.
    uint16_t latched = 0;
    uint32_t silentAfterReads = 0;  // fault: answers this many read frames, then none (0: always)
    bool noTurnaround = false;      // fault: never drives the turnaround bit low
    uint32_t resetFrames = kDefaultResetFrames;  // frames a control-register reset lasts
    bool broadcast = false;                      // also answers management address 0
    // Rising edges of MDC after the PHY reset line's release that it neither decodes nor
    // drives.
    uint32_t silentCyclesAfterRelease = 0;
};

struct AdapterConfig {
    uint8_t revision = 0;                            // RevisionRegister
    std::optional<std::array<uint8_t, 256>> eeprom;  // nullopt: no EEPROM on the bus
    std::vector<PhyConfig> phys;
    bool mgmtDataIdle = true;        // MgmtData level with nothing driving
    uint32_t eepromSilentAfter = 0;  // fault: gives this many acknowledges, then none (0: always)
    uint32_t eepromOutputDelay = kDefaultEepromOutputDelay;  // tAA; 0: with the falling edge
};

// The ports a PCI-to-PCI bridge forwards from its primary to its secondary bus: base a
// multiple of 4 KiB, limit the last port of a 4 KiB block; base above limit: none.
struct IoWindowConfig {
    uint32_t base = 0;
    uint32_t limit = 0;
};

struct PciFunctionConfig {
    uint8_t bus = 0, device = 0, function = 0;
    uint16_t vendorId = 0, deviceId = 0;
    uint16_t command = 0x0001;
    uint8_t headerType = 0;  // 0 or 1 (PCI-to-PCI bridge)
    uint8_t interruptLine = 0;
    uint8_t secondaryBus = 0;               // type 1 only
    std::optional<uint8_t> primaryBus;      // type 1 only; nullopt: its own bus
    std::optional<uint8_t> subordinateBus;  // type 1 only; nullopt: the secondary
    // Type 1 only.  nullopt: in a machine, the window firmware programs (every I/O BAR on
    // the buses behind the bridge); in a configuration space alone, base and limit 0.
    std::optional<IoWindowConfig> ioWindow;
    // Type 1 only: 32-bit I/O addressing; nullopt: when the window reaches above 0xFFFF.
    std::optional<bool> io32;
    std::vector<std::optional<BarConfig>> bars;       // index 0 first; nullopt: unimplemented
    std::vector<std::pair<uint8_t, uint8_t>> config;  // raw bytes laid over the header last
    std::optional<AdapterConfig> adapter;             // decodes the first I/O BAR
};

struct EisaSlotConfig {
    uint8_t bus = 0;
    uint8_t slot = 0;
    AdapterConfig adapter;
};

struct DeviceConfig {
    std::string name;                                   // "\Device\" + name
    std::optional<std::array<uint8_t, 92>> pairRecord;  // nullopt: refuses 0xFF020312
    std::optional<std::array<uint8_t, 28>> phyPair;     // nullopt: refuses 0xFF020303
    std::optional<uint32_t> pairRecordBytes;  // fault: bytes written and reported (default 92)
    std::optional<uint32_t> phyPairBytes;     // fault: bytes written and reported (default 28)
};

// A DOS device name defined before the run (by another program).
struct DosNameConfig {
    std::string name;
    std::string target;
};

enum class DetectionDevice { Present, Missing, Refuses };

// Fault: configuration request `request` (1-based, as configFailAt counts them) moves at most
// `length` bytes, and reports what it moved.
struct ShortTransfer {
    uint64_t request = 0;
    uint32_t length = 0;
};

struct MachineConfig {
    DetectionDevice detectionDevice = DetectionDevice::Present;
    std::vector<PciFunctionConfig> pci;
    std::vector<EisaSlotConfig> eisa;
    std::vector<DeviceConfig> devices;
    std::vector<DosNameConfig> dosNames;
    bool dosDefineFails = false;             // every DefineDosDeviceA fails
    uint64_t configFailAt = 0;               // fault: the Nth configuration request (1-based) fails
    std::vector<ShortTransfer> configShort;  // fault: requests that come back short
    uint64_t portReadFailAt = 0;   // fault: the Nth port read (1-based) fails, storing nothing
    uint64_t dosDefineFailAt = 0;  // fault: the Nth definition (1-based, no removal) fails
};

}  // namespace sim
