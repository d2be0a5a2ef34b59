// The unit costs of the cost table, one row each: every operation the compositions of
// cost_table_test.cpp are built from, run once on the simulated adapter and counted.
#include <gtest/gtest.h>

#include "hw/adapter_init.h"
#include "hw/dio.h"
#include "hw/eeprom.h"
#include "hw/eeprom_items.h"
#include "hw/mii.h"
#include "hw/phy.h"
#include "tests/native/hw/hw_fixture.h"
#include "tests/support/exact_costs.h"

namespace {

using hw_test::Bench;
using hw_test::Bus;
using hw_test::Phy;
using testing_support::ExactCost;

struct Case {
    const char* key;     // the row of the cost table
    const char* reads;   // the row's figure for the port reads, if it has one
    uint64_t unit;       // accesses per figure: 1, or 482 for rows counted in EEPROM bytes
    const char* figure;  // the row's figure for the accesses
    uint8_t revision;
    Bus bus;
    bool mgmtDataIdle;
    void (*prepare)(uint32_t ioBase);  // before the count starts
    void (*run)(uint32_t ioBase);
};

void Nothing(uint32_t) {}
void ReleasePhys(uint32_t b) {
    hw::DioSetBits(b, hw::kSerialIo, hw_test::kPhyResetRelease);
}
void ResetPci(uint32_t b) {
    hw::ControllerReset(b, 1, hw::kBusKindPci);
}
void ResetEisa(uint32_t b) {
    hw::ControllerReset(b, 1, hw::kBusKindEisa);
}

void FindChecksumItem(uint32_t b) {
    uint8_t item[hw::kItemBufferSize] = {hw::SmallTag(hw::kItemChecksum)};
    uint16_t position = 0;
    EXPECT_EQ(hw::EepromFindItem(b, 1, hw::kList2, item, &position), hw::kOk);
    EXPECT_EQ(position, 0x08);
}

constexpr uint8_t kRev = 0x20;

const Case kCases[] = {
    {"dio.read8", "reads", 1, "accesses", kRev, Bus::Pci, true, Nothing,
     [](uint32_t b) { hw::DioRead16(b, hw::kSerialIo); }},
    {"dio.write8", "reads", 1, "accesses", kRev, Bus::Pci, true, Nothing,
     [](uint32_t b) { hw::DioWrite16(b, 0x30, 1); }},
    {"dio.read24", "reads", 1, "accesses", kRev, Bus::Pci, true, Nothing,
     [](uint32_t b) { hw::DioRead24(b, 0x30); }},
    {"dio.rmw", "reads", 1, "accesses", kRev, Bus::Pci, true, Nothing,
     [](uint32_t b) { hw::DioClearBits(b, hw::kSerialIo, 0x08); }},
    {"dio.pulse", "reads", 1, "accesses", kRev, Bus::Pci, true, Nothing,
     [](uint32_t b) { hw::DioPulseHigh(b, hw::kSerialIo, 0x08); }},
    {"dio.test", "reads", 1, "accesses", kRev, Bus::Pci, true, Nothing,
     [](uint32_t b) { hw::DioTestBits(b, hw::kSerialIo, 0x08); }},
    {"mii.read", "reads", 1, "accesses", kRev, Bus::Pci, true, ReleasePhys,
     [](uint32_t b) {
         uint16_t v = 0;
         EXPECT_EQ(hw::MiiRead(b, 1, 1, &v), hw::kOk);
     }},
    {"mii.read_unanswered", "reads", 1, "accesses", kRev, Bus::Pci, true, ReleasePhys,
     [](uint32_t b) {
         uint16_t v = 0;
         hw::MiiRead(b, 7, 1, &v);
     }},
    {"mii.write", "reads", 1, "accesses", kRev, Bus::Pci, true, ReleasePhys,
     [](uint32_t b) { hw::MiiWrite(b, 1, 0, 0x1000); }},
    {"eeprom.byte", "reads", 1, "accesses", kRev, Bus::Pci, true, Nothing,
     [](uint32_t b) {
         uint8_t byte = 0;
         EXPECT_EQ(hw::EepromReadByte(b, 0x80, &byte), hw::kOk);
     }},
    {"eeprom.past_end", nullptr, 1, "accesses", kRev, Bus::Pci, true, Nothing,
     [](uint32_t b) {
         uint8_t byte = 0;
         EXPECT_NE(hw::EepromReadByte(b, 256, &byte), hw::kOk);
     }},
    {"eeprom.read", nullptr, 1, "accesses_for_zero", kRev, Bus::Pci, true, Nothing,
     [](uint32_t b) {
         uint8_t byte = 0;
         hw::EepromRead(b, 0x80, 0, &byte);
     }},
    {"items.checksum_item", nullptr, 482, "bytes", kRev, Bus::Pci, true, Nothing, FindChecksumItem},
    {"items.node_address", nullptr, 482, "bytes", kRev, Bus::Pci, true, Nothing,
     [](uint32_t b) {
         uint8_t address[6], reversed[6];
         EXPECT_EQ(hw::EepromReadNodeAddress(b, address, reversed), hw::kOk);
     }},
    {"items.small_item", nullptr, 482, "bytes", kRev, Bus::Pci, true, Nothing,
     [](uint32_t b) {
         uint8_t config[hw::kConfigBytes] = {};
         EXPECT_EQ(hw::EepromReadSmallItem(b, 1, hw::kItemConfiguration, config), hw::kOk);
     }},
    {"reset.pci", "reads", 1, "accesses", kRev, Bus::Pci, true, Nothing, ResetPci},
    {"reset.revision10", nullptr, 1, "accesses", 0x10, Bus::Pci, true, Nothing, ResetPci},
    {"phy.mgmt_data_low", nullptr, 1, "accesses", kRev, Bus::Pci, false, ResetPci,
     [](uint32_t b) {
         hw::PhyFields fields = {};
         hw::PhyDiscover(b, &fields, -1);
     }},
    {"phy.scan", nullptr, 1, "at_1", kRev, Bus::Pci, true, ResetPci,
     [](uint32_t b) {
         hw::PhyFields fields = {};
         hw::PhyDiscover(b, &fields, -1);
     }},
};

TEST(CostUnits, EachOperationCostsItsRow) {
    for (const Case& c : kCases) {
        sim::AdapterConfig adapter =
            hw_test::Adapter(hw_test::StandardImage(), {Phy(1, hw_test::kPhy10Mbps)}, c.revision);
        adapter.mgmtDataIdle = c.mgmtDataIdle;
        Bench bench(adapter, c.bus);
        c.prepare(bench.ioBase);
        bench.Mark();
        c.run(bench.ioBase);
        EXPECT_EQ(bench.Accesses(), c.unit * ExactCost(c.key, c.figure)) << c.key;
        if (c.reads != nullptr) {
            EXPECT_EQ(bench.Reads(), ExactCost(c.key, c.reads)) << c.key;
        }
    }
}

TEST(CostUnits, TheEisaResetWritesOneByteMore) {
    uint64_t counted[2] = {};
    const Bus buses[] = {Bus::Pci, Bus::Eisa};
    for (int i = 0; i < 2; ++i) {
        Bench bench(hw_test::Adapter(hw_test::StandardImage(), {}), buses[i]);
        bench.Mark();
        (i == 0 ? ResetPci : ResetEisa)(bench.ioBase);
        counted[i] = bench.Accesses();
    }
    EXPECT_EQ(counted[0], ExactCost("reset.pci", "accesses"));
    EXPECT_EQ(counted[1], counted[0] + ExactCost("reset.eisa", "extra"));
}

}  // namespace
