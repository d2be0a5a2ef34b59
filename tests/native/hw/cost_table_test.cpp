// The port accesses of the hardware layer's operations, built up from the unit costs of
// the cost table (tests/costs/exact_costs.txt) and compared with what the simulated adapter
// counted and with the totals the table gives.  The units themselves are counted in
// cost_units_test.cpp.
#include <gtest/gtest.h>

#include <cstring>

#include "hw/adapter_init.h"
#include "hw/eeprom.h"
#include "hw/eeprom_items.h"
#include "hw/phy.h"
#include "tests/native/hw/hw_fixture.h"
#include "tests/support/exact_costs.h"

namespace {

using hw_test::Bench;
using hw_test::Bus;
using hw_test::Phy;
using testing_support::ExactCost;

// Unit costs, in port accesses.
const uint64_t kRmw =
    ExactCost("dio.rmw", "accesses");  // address write, read, address write, write
const uint64_t kTest = ExactCost("dio.test", "accesses");      // address write, read
const uint64_t kDio = ExactCost("dio.read8", "accesses");      // one byte access
const uint64_t kByte = ExactCost("eeprom.byte", "accesses");   // EepromReadByte
const uint64_t kAnswered = ExactCost("mii.read", "accesses");  // MiiRead a PHY answers
const uint64_t kUnanswered = ExactCost("mii.read_unanswered", "accesses");
const uint64_t kWrite = ExactCost("mii.write", "accesses");  // MiiWrite
const uint64_t kReset = ExactCost("reset.pci", "accesses");  // PCI, revision not 0x10
const uint64_t kReset10 = kReset - kDio;  // revision 0x10: no NetworkConfig write
const uint64_t kResetEisa = kReset + ExactCost("reset.eisa", "extra");  // I/O base + 0xCE8

// EEPROM bytes read by each step of AdapterInit on the standard image.
const uint64_t kNodeAddressBytes = ExactCost("items.node_address", "bytes");
const uint64_t kChecksumBytes = ExactCost("items.checksum", "bytes");
const uint64_t kConfigItemBytes = ExactCost("items.small_item", "bytes");

// PhyDiscover with selector -1: the line test and the revision read, then one status read
// per address tried; a listed PHY adds its two identifier reads, a class-2 PHY the read and
// write of its control register.
const uint64_t kScanStart = kTest + kDio;
const uint64_t kIdentify = 2 * kAnswered;
const uint64_t kControlRewrite = kAnswered + kWrite;

TEST(CostTable, UnitsAddUpToTheTotalsOfTheTable) {
    EXPECT_EQ(kReset10, ExactCost("reset.revision10", "accesses"));
    EXPECT_EQ(kControlRewrite, ExactCost("phy.class2", "extra"));
    EXPECT_EQ(kScanStart, ExactCost("phy.no_extended_status", "base"));
    EXPECT_EQ(kUnanswered, ExactCost("phy.scan", "per_address"));
    EXPECT_EQ(kUnanswered, ExactCost("phy.no_extended_status", "per_address"));
    EXPECT_EQ(kAnswered, ExactCost("phy.no_extended_status", "status"));
    EXPECT_EQ(kScanStart + kAnswered + kIdentify, ExactCost("phy.scan", "base"));
    EXPECT_EQ(ExactCost("phy.scan", "base") + ExactCost("phy.scan", "a") * kUnanswered,
              ExactCost("phy.scan", "at_1"));
    EXPECT_EQ(kTest, ExactCost("phy.selector", "base"));
    EXPECT_EQ(kUnanswered, ExactCost("phy.selector", "empty"));
    EXPECT_EQ(kAnswered, ExactCost("phy.selector", "status"));
    EXPECT_EQ(ExactCost("eeprom.read", "per_byte"), kByte);
}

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
        {"full scan, nobody answers", kRevision, -1, {}, ExactCost("phy.full_scan", "accesses"), 0},
        {"full scan on revision 0x10 stops at 30",
         kRevision10,
         -1,
         {},
         ExactCost("phy.full_scan", "revision10"),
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
    EXPECT_EQ(kScanStart + 32 * kUnanswered, ExactCost("phy.full_scan", "accesses"));
    EXPECT_EQ(kScanStart + 31 * kUnanswered, ExactCost("phy.full_scan", "revision10"));
    for (const Case& c : cases) {
        Bench bench(hw_test::Adapter(hw_test::StandardImage(), c.phys, c.revision));
        const Discovered d = Discover(bench, c.selector);
        EXPECT_EQ(d.accesses, c.accesses) << c.what;
        EXPECT_EQ(d.fields.PhyKind, c.kind) << c.what;
    }
}

TEST(CostTable, EepromByteThatFailsAtEachAcknowledge) {
    // Write select: start 5 + select bits 7 x 3 + direction 3 + acknowledge 4 RMW, 1 test.
    const uint64_t kSelect = (5 + 21 + 3 + 4) * kRmw + kTest;
    // Offset: 8 bits x 3 + acknowledge 4 RMW, 1 test.
    const uint64_t kOffset = (24 + 4) * kRmw + kTest;
    // Read select: start, select bits, direction, acknowledge keeping the line released.
    const uint64_t kReadSelect = (5 + 21 + 3 + 3) * kRmw + kTest;
    struct Case {
        uint32_t acknowledges;  // given before the EEPROM falls silent; 0: no EEPROM
        uint64_t accesses;
        const char* row;
    };
    const Case cases[] = {{0, kSelect, "eeprom.no_ack_select"},
                          {1, kSelect + kOffset, "eeprom.no_ack_offset"},
                          {2, kSelect + kOffset + kReadSelect, "eeprom.no_ack_read_select"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.accesses, ExactCost(c.row, "accesses")) << c.row;
        sim::AdapterConfig adapter = hw_test::Adapter(hw_test::StandardImage(), {});
        if (c.acknowledges == 0) {
            adapter.eeprom.reset();
        } else {
            adapter.eepromSilentAfter = c.acknowledges;
        }
        Bench bench(adapter);
        bench.Mark();
        uint8_t byte = 0xAA;
        EXPECT_EQ(hw::EepromReadByte(bench.ioBase, 0x80, &byte), hw::kEepromNoAck);
        EXPECT_EQ(bench.Accesses(), c.accesses) << c.acknowledges << " acknowledges";
    }
    // Every acknowledge given, the byte costs the whole read.
    EXPECT_EQ(kSelect + kOffset + kReadSelect + (16 + 2 + 4) * kRmw + 8 * kTest, kByte);
}

TEST(CostTable, ChecksumOfTheStandardImage) {
    Bench bench(hw_test::Adapter(hw_test::StandardImage(), {}));
    bench.Mark();
    EXPECT_EQ(hw::EepromVerifyChecksum(bench.ioBase), hw::kOk);
    EXPECT_EQ(bench.Accesses(), kChecksumBytes * kByte);
}

TEST(CostTable, AdapterInitOnEachPath) {
    const uint64_t kEeprom = (kNodeAddressBytes + kChecksumBytes + kConfigItemBytes) * kByte;
    const uint64_t kDiscoverAt1 = kScanStart + kUnanswered + kAnswered + kIdentify;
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
        const char* row;
    };
    const Case cases[] = {
        {"standard image, PHY at 1, revision 0x20",
         hw_test::StandardImage(),
         {Phy(1, hw_test::kPhy10Mbps)},
         kRevision,
         Bus::Pci,
         true,
         hw::kOk,
         kEeprom + kDio + kReset + kDiscoverAt1,
         "init.standard"},
        {"revision 0x10: no NetworkConfig write, the scan stops at 30",
         hw_test::StandardImage(),
         {Phy(1, hw_test::kPhy10Mbps)},
         kRevision10,
         Bus::Pci,
         true,
         hw::kOk,
         kEeprom + kDio + kReset10 + kDiscoverAt1,
         "init.revision10"},
        {"EISA: the extra reset byte",
         hw_test::StandardImage(),
         {Phy(1, hw_test::kPhy10Mbps)},
         kRevision,
         Bus::Eisa,
         true,
         hw::kOk,
         kEeprom + kDio + kResetEisa + kDiscoverAt1,
         "init.eisa"},
        {"no PHY: full scan, then no configuration item",
         hw_test::StandardImage(),
         {},
         kRevision,
         Bus::Pci,
         true,
         hw::kNoPhy,
         (kNodeAddressBytes + kChecksumBytes) * kByte + kDio + kReset + kScanStart +
             32 * kUnanswered,
         "init.no_phy"},
        {"bad checksum: the configuration item is not read",
         badChecksum,
         {Phy(1, hw_test::kPhy10Mbps)},
         kRevision,
         Bus::Pci,
         true,
         hw::kBadChecksum,
         (kNodeAddressBytes + kChecksumBytes) * kByte + kDio + kReset + kDiscoverAt1,
         "init.bad_checksum"},
        {"management data low: no frame after the reset",
         hw_test::StandardImage(),
         {},
         kRevision,
         Bus::Pci,
         false,
         hw::kOk,
         kEeprom + kDio + kReset + kTest,
         "init.mgmt_data_low"},
        {"silent EEPROM: the three first reads fail at the select, no reset",
         hw_test::StandardImage(),
         {Phy(1, hw_test::kPhy10Mbps)},
         kRevision,
         Bus::Pci,
         true,
         hw::kEepromSilent,
         3 * ExactCost("eeprom.no_ack_select", "accesses"),
         "init.silent_eeprom"},
    };
    for (const Case& c : cases) {
        sim::AdapterConfig adapter = hw_test::Adapter(c.image, c.phys, c.revision);
        adapter.mgmtDataIdle = c.mgmtDataIdle;
        if (c.status == hw::kEepromSilent) {
            adapter.eeprom.reset();
        }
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
        EXPECT_EQ(c.accesses, ExactCost(c.row, "accesses")) << c.what;
        if (std::strcmp(c.row, "init.standard") == 0) {
            EXPECT_EQ(bench.Reads(), ExactCost(c.row, "reads"));
        }
    }
}

}  // namespace
