// The port accesses of the hardware layer's operations, built up from the unit costs of
// docs/performance.md and compared with what the simulated adapter counted.  Costs other
// tests already pin down (one DIO access, set, pulse and test; one frame of each kind; one
// EEPROM byte; ControllerReset; a successful AdapterInit; a silent EEPROM) are the units
// here, not asserted again.
#include <gtest/gtest.h>

#include <cstring>

#include "hw/adapter_init.h"
#include "hw/eeprom.h"
#include "hw/eeprom_items.h"
#include "hw/phy.h"
#include "tests/native/core/hw_fixture.h"

namespace {

using hw_test::Bench;
using hw_test::Bus;
using hw_test::Phy;

// Unit costs, in port accesses.
constexpr uint64_t kRmw = 4;           // set or clear: address write, read, address write, write
constexpr uint64_t kTest = 2;          // address write, read
constexpr uint64_t kDio = 2;           // one byte access
constexpr uint64_t kByte = 482;        // EepromReadByte: 115 read-modify-writes and 11 tests
constexpr uint64_t kAnswered = 634;    // MiiRead that a PHY answers
constexpr uint64_t kUnanswered = 602;  // MiiRead nobody answers
constexpr uint64_t kWrite = 672;       // MiiWrite
constexpr uint64_t kReset = 21781;     // ControllerReset, PCI, revision not 0x10
constexpr uint64_t kReset10 = kReset - kDio;  // revision 0x10: no NetworkConfig write
constexpr uint64_t kResetEisa = kReset + 1;   // the byte at I/O base + 0xCE8

// EEPROM bytes read by each step of AdapterInit on the standard image.
constexpr uint64_t kNodeAddressBytes = 100;  // plain copies 14 + 17 + 20, mirrored 23 + 26
constexpr uint64_t kChecksumBytes = 30;      // area 15, checksum item 6, covered bytes 9
constexpr uint64_t kConfigItemBytes = 7;     // tags at 0 and 3, the item's 5 bytes

// PhyDiscover with selector -1: the line test and the revision read, then one status read
// per address tried; a listed PHY adds its two identifier reads, a class-2 PHY the read and
// write of its control register.
constexpr uint64_t kScanStart = kTest + kDio;
constexpr uint64_t kIdentify = 2 * kAnswered;
constexpr uint64_t kControlRewrite = kAnswered + kWrite;

constexpr uint8_t kRevision = 0x20;
constexpr uint8_t kRevision10 = 0x10;

struct Discovered {
    uint64_t accesses;
    hw::PhyFields fields;
};

// Reset first, as AdapterInit does, so the PHYs are out of reset; then count discovery.
Discovered Discover(Bench& bench, int32_t selector) {
    hw::ControllerReset(bench.ioBase, 1, hw::kBusKindPci);
    bench.Mark();
    hw::PhyFields fields = {};
    hw::PhyDiscover(bench.ioBase, &fields, selector);
    return {bench.Accesses(), fields};
}

TEST(CostTable, PhyDiscovery) {
    struct Case {
        const char* what;
        uint8_t revision;
        int32_t selector;
        std::vector<sim::PhyConfig> phys;
        uint64_t accesses;
        uint8_t kind;
    };
    const Case cases[] = {
        {"full scan, nobody answers", kRevision, -1, {}, kScanStart + 32 * kUnanswered, 0},
        {"full scan on revision 0x10 stops at 30",
         kRevision10,
         -1,
         {},
         kScanStart + 31 * kUnanswered,
         0},
        {"PHY at 1",
         kRevision,
         -1,
         {Phy(1, hw_test::kPhy10Mbps)},
         kScanStart + kUnanswered + kAnswered + kIdentify,
         1},
        {"PHY at 31",
         kRevision,
         -1,
         {Phy(31, hw_test::kPhy100Mbps)},
         kScanStart + 31 * kUnanswered + kAnswered + kIdentify,
         2},
        {"status without extended capability: no identifier read",
         kRevision,
         -1,
         {Phy(0, hw_test::kPhy10Mbps, 0x7808)},
         kScanStart + kAnswered,
         0},
        {"unlisted PHY",
         kRevision,
         -1,
         {Phy(0, 0x12345670)},
         kScanStart + kAnswered + kIdentify,
         0},
        {"National PHY at 2, control written back",
         kRevision,
         -1,
         {Phy(2, hw_test::kPhyNational)},
         kScanStart + 2 * kUnanswered + kAnswered + kIdentify + kControlRewrite,
         5},
        {"National PHY at 1, control written back",
         kRevision,
         -1,
         {Phy(1, hw_test::kPhyNational)},
         kScanStart + kUnanswered + kAnswered + kIdentify + kControlRewrite,
         3},
        {"selector names the PHY: no revision read",
         kRevision,
         5,
         {Phy(5, hw_test::kPhy10Mbps)},
         kTest + kAnswered + kIdentify,
         1},
        {"selector names an empty address",
         kRevision,
         6,
         {Phy(5, hw_test::kPhy10Mbps)},
         kTest + kUnanswered,
         0},
    };
    for (const Case& c : cases) {
        Bench bench(hw_test::Adapter(hw_test::StandardImage(), c.phys, c.revision));
        const Discovered d = Discover(bench, c.selector);
        EXPECT_EQ(d.accesses, c.accesses) << c.what;
        EXPECT_EQ(d.fields.PhyKind, c.kind) << c.what;
    }
}

TEST(CostTable, EepromByteThatFailsAtEachAcknowledge) {
    // Write select: start 5 + select bits 7 x 3 + direction 3 + acknowledge 4 RMW, 1 test.
    constexpr uint64_t kSelect = (5 + 21 + 3 + 4) * kRmw + kTest;
    // Offset: 8 bits x 3 + acknowledge 4 RMW, 1 test.
    constexpr uint64_t kOffset = (24 + 4) * kRmw + kTest;
    // Read select: start, select bits, direction, acknowledge keeping the line released.
    constexpr uint64_t kReadSelect = (5 + 21 + 3 + 3) * kRmw + kTest;
    struct Case {
        uint32_t acknowledges;  // given before the EEPROM falls silent
        uint64_t accesses;
    };
    for (const Case& c : {Case{1, kSelect + kOffset}, Case{2, kSelect + kOffset + kReadSelect}}) {
        sim::AdapterConfig adapter = hw_test::Adapter(hw_test::StandardImage(), {});
        adapter.eepromSilentAfter = c.acknowledges;
        Bench bench(adapter);
        bench.Mark();
        uint8_t byte = 0xAA;
        EXPECT_EQ(hw::EepromReadByte(bench.ioBase, 0x80, &byte), hw::kEepromNoAck);
        EXPECT_EQ(bench.Accesses(), c.accesses) << c.acknowledges << " acknowledges";
    }
    // Every acknowledge given, the byte costs the whole read.
    static_assert(kSelect + kOffset + kReadSelect + (16 + 2 + 4) * kRmw + 8 * kTest == kByte);
}

TEST(CostTable, ChecksumOfTheStandardImage) {
    Bench bench(hw_test::Adapter(hw_test::StandardImage(), {}));
    bench.Mark();
    EXPECT_EQ(hw::EepromVerifyChecksum(bench.ioBase), hw::kOk);
    EXPECT_EQ(bench.Accesses(), kChecksumBytes * kByte);
}

TEST(CostTable, AdapterInitOnEachPath) {
    constexpr uint64_t kEeprom = (kNodeAddressBytes + kChecksumBytes + kConfigItemBytes) * kByte;
    constexpr uint64_t kDiscoverAt1 = kScanStart + kUnanswered + kAnswered + kIdentify;
    hw_test::EepromImage badChecksum = hw_test::StandardImage();
    badChecksum.bytes[0x09] ^= 0x01;  // the stored check value
    struct Case {
        const char* what;
        hw_test::EepromImage image;
        std::vector<sim::PhyConfig> phys;
        uint8_t revision;
        Bus bus;
        bool mgmtDataIdle;
        hw::Status status;
        uint64_t accesses;
    };
    const Case cases[] = {
        {"revision 0x10: no NetworkConfig write, the scan stops at 30",
         hw_test::StandardImage(),
         {Phy(1, hw_test::kPhy10Mbps)},
         kRevision10,
         Bus::Pci,
         true,
         hw::kOk,
         kEeprom + kDio + kReset10 + kDiscoverAt1},
        {"EISA: the extra reset byte",
         hw_test::StandardImage(),
         {Phy(1, hw_test::kPhy10Mbps)},
         kRevision,
         Bus::Eisa,
         true,
         hw::kOk,
         kEeprom + kDio + kResetEisa + kDiscoverAt1},
        {"no PHY: full scan, then no configuration item",
         hw_test::StandardImage(),
         {},
         kRevision,
         Bus::Pci,
         true,
         hw::kNoPhy,
         (kNodeAddressBytes + kChecksumBytes) * kByte + kDio + kReset + kScanStart +
             32 * kUnanswered},
        {"bad checksum: the configuration item is not read",
         badChecksum,
         {Phy(1, hw_test::kPhy10Mbps)},
         kRevision,
         Bus::Pci,
         true,
         hw::kBadChecksum,
         (kNodeAddressBytes + kChecksumBytes) * kByte + kDio + kReset + kDiscoverAt1},
        {"management data low: no frame after the reset",
         hw_test::StandardImage(),
         {},
         kRevision,
         Bus::Pci,
         false,
         hw::kOk,
         kEeprom + kDio + kReset + kTest},
    };
    for (const Case& c : cases) {
        sim::AdapterConfig adapter = hw_test::Adapter(c.image, c.phys, c.revision);
        adapter.mgmtDataIdle = c.mgmtDataIdle;
        Bench bench(adapter, c.bus);
        hw::AdapterInfo info;
        std::memset(&info, 0, sizeof info);
        info.BoardId = c.bus == Bus::Pci ? 0xB1101E5A : 0x10D15A1E;
        info.BusKind = c.bus == Bus::Pci ? hw::kBusKindPci : hw::kBusKindEisa;
        info.IoBase = bench.ioBase;
        info.IoLength = 0x10;
        bench.Mark();
        EXPECT_EQ(hw::AdapterInit(&info, -1), c.status) << c.what;
        EXPECT_EQ(bench.Accesses(), c.accesses) << c.what;
    }
}

}  // namespace
