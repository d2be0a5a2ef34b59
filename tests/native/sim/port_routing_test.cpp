// Which port reaches which adapter: live PCI I/O BARs with I/O decoding on, EISA slot
// ranges, and all ones where nothing decodes.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim_bench.h"

namespace {

using sim_test::kEisa;
using sim_test::kPci;

sim::AdapterConfig Revision(uint8_t rev) {
    sim::AdapterConfig a;
    a.revision = rev;
    return a;
}

// Revision register of whatever decodes base: DIO address write, then a byte read.
uint32_t RevisionAt(sim::Machine& m, uint32_t iface, uint32_t bus, uint32_t base) {
    m.WritePort(iface, bus, base + 0x08, 2, 0x0C);
    uint32_t v = 0;
    m.ReadPort(iface, bus, base + 0x0C, 1, &v);
    return v;
}

sim::MachineConfig Machine() {
    sim::MachineConfig c;
    c.pci.push_back(sim_test::AdapterFunction(5));  // bus 0, I/O 0x1000/16
    c.pci.back().adapter = Revision(0x31);
    c.pci.push_back(sim_test::AdapterFunction(6));
    c.pci.back().bus = 1;
    c.pci.back().bars = {sim::BarConfig{false, 0xFEB00000, 4096, false},
                         sim::BarConfig{true, 0x2000, 32, false},
                         sim::BarConfig{true, 0x2100, 16, false}};
    c.pci.back().adapter = Revision(0x32);
    c.eisa.push_back({0, 3, Revision(0x33)});
    c.eisa.push_back({1, 3, Revision(0x34)});
    return c;
}

TEST(PortRouting, DecodesByInterfaceBusAndRange) {
    struct Case {
        uint32_t iface, bus, base, expect;
    };
    const Case cases[] = {
        {kPci, 0, 0x1000, 0x31},  {kPci, 1, 0x1000, 0xFF},  // other bus
        {kPci, 1, 0x2000, 0x32},  // the first I/O BAR, behind a memory BAR
        {kPci, 1, 0x2100, 0xFF},  // a second I/O BAR decodes, but no registers there
        {kEisa, 0, 0x3000, 0x33}, {kEisa, 1, 0x3000, 0x34},
        {kEisa, 0, 0x4000, 0xFF}, {kEisa, 0, 0x1000, 0xFF},  // EISA does not see PCI ranges
        {1, 0, 0x1000, 0xFF},                                // ISA: nothing
        {0, 0, 0x3000, 0xFF},
    };
    sim::Machine m(Machine());
    for (const Case& c : cases) {
        EXPECT_EQ(RevisionAt(m, c.iface, c.bus, c.base), c.expect)
            << "iface " << c.iface << " bus " << c.bus << " base " << c.base;
    }
}

TEST(PortRouting, RangeEdges) {
    sim::Machine table(Machine());
    sim::Machine live(Machine());
    ASSERT_NE(live.PciFunction(0, 5, 0), nullptr);  // from here on it decodes afresh
    struct Case {
        uint32_t iface, bus, port;
        bool decoded;
    };
    // The host command register of a decoding adapter reads 0, an undecoded byte 0xFF.
    const Case cases[] = {{kPci, 0, 0x0FFF, false},  {kPci, 0, 0x1000, true},
                          {kPci, 0, 0x100F, true},   {kPci, 0, 0x1010, false},
                          {kEisa, 0, 0x2FFF, false}, {kEisa, 0, 0x3000, true},
                          {kEisa, 0, 0x3FFF, false},  // decoded, but no register there
                          {kEisa, 0, 0x3C80, true}};
    for (sim::Machine* m : {&table, &live}) {
        for (const Case& c : cases) {
            uint32_t v = 0;
            m->ReadPort(c.iface, c.bus, c.port, 1, &v);
            EXPECT_EQ(v != 0xFF, c.decoded)
                << "port " << c.port << (m == &live ? " decoded afresh" : " by the table");
        }
    }
}

TEST(PortRouting, UndecodedReadsAllOnesOfItsWidthAndStoresOnlyThat) {
    sim::Machine m(Machine());
    for (unsigned width : {1u, 2u, 4u}) {
        uint8_t buf[8];
        std::fill(std::begin(buf), std::end(buf), 0x00);
        m.ReadPort(kPci, 0, 0x9000, width, buf);
        for (unsigned i = 0; i < 8; ++i) {
            EXPECT_EQ(buf[i], i < width ? 0xFF : 0x00) << "width " << width << " byte " << i;
        }
    }
}

TEST(PortRouting, FollowsTheLiveConfigurationSpace) {
    sim::Machine m(Machine());
    // The range that answered last is kept in front; the handle below must drop it.
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0x31u);
    sim::ConfigSpace* f = m.PciFunction(0, 5, 0);
    ASSERT_NE(f, nullptr);

    f->Write(0x04, 2, 0x0000);  // I/O decoding off
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0xFFu);
    m.WritePort(kPci, 0, 0x1008, 2, 0x04);
    m.WritePort(kPci, 0, 0x100C, 1, 0x80);
    f->Write(0x04, 2, 0x0001);
    EXPECT_EQ(m.PciAdapter(0, 5, 0)->Internal(0x04), 0x00) << "the write above was lost";
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0x31u);

    f->Write(0x10, 4, 0xC001);  // moved
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0xFFu);
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0xC000), 0x31u);

    f->Write(0x10, 4, 0xFFFFFFFF);  // in the middle of sizing
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0xC000), 0xFFu);
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0xFFFFFFF0), 0x31u);
}

}  // namespace

// Overlapping ranges and a range that wraps past the top of the port space: the routing
// table answers every port in any order exactly as decoding configuration space afresh
// does (what the machine falls back to once a test holds a mutable handle on it).
TEST(PortRouting, TheTableAnswersAsConfigurationSpaceDoes) {
    sim::MachineConfig c;
    c.pci.push_back(sim_test::AdapterFunction(5));  // 0x1000/16
    c.pci.back().adapter = Revision(0x31);
    c.pci.push_back(sim_test::AdapterFunction(6));  // 0/8 KiB, under the first one
    c.pci.back().bars = {sim::BarConfig{true, 0x0000, 0x2000, false}};
    c.pci.back().adapter = Revision(0x32);
    c.pci.push_back(sim_test::AdapterFunction(7));  // 0x4000/16, alone
    c.pci.back().bars = {sim::BarConfig{true, 0x4000, 16, false}};
    c.pci.back().adapter = Revision(0x33);
    c.pci.push_back(sim_test::AdapterFunction(8));  // bus 1, read-only: 0xFFFFFFF8 round to 7
    c.pci.back().bus = 1;
    c.pci.back().bars = {sim::BarConfig{true, 0xFFFFFFF8, 16, true}};
    c.pci.back().adapter = Revision(0x35);
    c.pci.push_back(sim_test::AdapterFunction(9));  // 0x4010/16, right after the third one
    c.pci.back().bars = {sim::BarConfig{true, 0x4010, 16, false}};
    c.pci.back().adapter = Revision(0x34);
    const struct {
        uint32_t bus, base, expect;
    } cases[] = {
        {0, 0x0000, 0x32}, {0, 0x1000, 0x31}, {0, 0x0000, 0x32},     {0, 0x4000, 0x33},
        {0, 0x1000, 0x31}, {0, 0x4000, 0x33}, {0, 0x2000, 0xFF},     {1, 0xFFFFFFF8, 0x35},
        {1, 0x0000, 0xFF}, {0, 0x4000, 0x33}, {1, 0xFFFFFFF8, 0x35}, {0, 0x4010, 0x34},
        {0, 0x4000, 0x33},
    };
    sim::Machine table(c);
    sim::Machine live(c);
    ASSERT_NE(live.PciFunction(0, 5, 0), nullptr);  // from here on it decodes afresh
    for (const auto& k : cases) {
        EXPECT_EQ(RevisionAt(table, kPci, k.bus, k.base), k.expect) << std::hex << k.base;
        EXPECT_EQ(RevisionAt(live, kPci, k.bus, k.base), k.expect) << std::hex << k.base;
    }
    // The first port past a range belongs to the next one: the host command register there.
    for (sim::Machine* m : {&table, &live}) {
        uint32_t v = 0xFF;
        m->ReadPort(kPci, 0, 0x4010, 1, &v);
        EXPECT_EQ(v, 0u) << (m == &live ? "decoded afresh" : "by the table");
    }
}
