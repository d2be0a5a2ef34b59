// Which port reaches which adapter: PCI I/O BARs as configuration space holds them now, with
// I/O decoding on, EISA slot ranges, and all ones where nothing decodes.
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
    sim::Machine m(Machine());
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
    for (const Case& c : cases) {
        uint32_t v = 0;
        m.ReadPort(c.iface, c.bus, c.port, 1, &v);
        EXPECT_EQ(v != 0xFF, c.decoded) << "port " << c.port;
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

constexpr uint32_t kConfigRead = 0x220041;
constexpr uint32_t kConfigWrite = 0x220045;

void* OpenDetectionDevice(sim::Machine& m) {
    return m.CreateFileA("\\\\.\\NetDTect", 0xC0000000, 3, nullptr, 1, 0x40000080, nullptr);
}

// A 4-byte configuration access of device `dev` on bus 0, as the library makes it.
bool Config(sim::Machine& m, void* device, uint32_t code, uint32_t dev, uint32_t offset,
            uint32_t* value) {
    uint32_t request[4] = {0, dev, offset, 4};
    uint32_t returned = 0;
    return m.DeviceIoControl(device, code, request, sizeof request, value, 4, &returned, nullptr) !=
           0;
}

// A configuration write through the detection device moves the function's ranges for the
// very next port access: decoding turned off and on, a BAR moved, a BAR in the middle of
// sizing.
TEST(PortRouting, FollowsConfigurationWrites) {
    sim::Machine m(Machine());
    void* device = OpenDetectionDevice(m);
    ASSERT_NE(device, reinterpret_cast<void*>(~uintptr_t{0}));
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0x31u);

    uint32_t command = 0x0000;  // I/O decoding off
    ASSERT_TRUE(Config(m, device, kConfigWrite, 5, 0x04, &command));
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0xFFu);
    m.WritePort(kPci, 0, 0x1008, 2, 0x04);
    m.WritePort(kPci, 0, 0x100C, 1, 0x80);
    command = 0x0001;
    ASSERT_TRUE(Config(m, device, kConfigWrite, 5, 0x04, &command));
    EXPECT_EQ(m.PciAdapter(0, 5, 0)->Internal(0x04), 0x00) << "the write above was lost";
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0x31u);

    uint32_t bar = 0xC001;  // moved
    ASSERT_TRUE(Config(m, device, kConfigWrite, 5, 0x10, &bar));
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0xFFu);
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0xC000), 0x31u);

    bar = 0xFFFFFFFF;  // in the middle of sizing
    ASSERT_TRUE(Config(m, device, kConfigWrite, 5, 0x10, &bar));
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0xC000), 0xFFu);
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0xFFFFFFF0), 0x31u);
}

sim::MachineConfig TwoAdapters() {
    sim::MachineConfig c;
    c.pci.push_back(sim_test::AdapterFunction(5));  // I/O 0x1000/16
    c.pci.back().adapter = Revision(0x31);
    c.pci.push_back(sim_test::AdapterFunction(6));
    c.pci.back().bars = {sim::BarConfig{true, 0x2000, 16, false}};
    c.pci.back().adapter = Revision(0x32);
    return c;
}

TEST(PortRouting, ConfigurationWritesThroughTheDeviceAreSeenAtTheNextAccess) {
    sim::Machine m(TwoAdapters());
    void* device = OpenDetectionDevice(m);
    ASSERT_NE(device, reinterpret_cast<void*>(~uintptr_t{0}));

    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0x31u);
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x2000), 0x32u);
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0x31u);  // the range that answered last

    // Sizing: all ones moves the range away, the restore brings it back.
    uint32_t ones = 0xFFFFFFFF;
    ASSERT_TRUE(Config(m, device, kConfigWrite, 5, 0x10, &ones));
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0xFFu);
    uint32_t saved = 0x1001;
    ASSERT_TRUE(Config(m, device, kConfigWrite, 5, 0x10, &saved));
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0x31u);

    // The second adapter moved onto the first one's range: the earlier function still wins;
    // moved away again, its own new range answers.
    uint32_t onto = 0x1001;
    ASSERT_TRUE(Config(m, device, kConfigWrite, 6, 0x10, &onto));
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x2000), 0xFFu);
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0x31u);
    uint32_t elsewhere = 0x3001;
    ASSERT_TRUE(Config(m, device, kConfigWrite, 6, 0x10, &elsewhere));
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x3000), 0x32u);

    // I/O decoding off for the first adapter: its range answers all ones.
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0x31u);
    uint32_t command = 0;
    ASSERT_TRUE(Config(m, device, kConfigRead, 5, 0x04, &command));
    uint32_t off = command & ~1u;
    ASSERT_TRUE(Config(m, device, kConfigWrite, 5, 0x04, &off));
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0xFFu);
    ASSERT_TRUE(Config(m, device, kConfigWrite, 5, 0x04, &command));
    EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0x31u);
}

// Any configuration write that reaches some byte of the I/O BAR moves the range at once: the
// last BAR, a single byte of one, a write that starts before the BARs.
TEST(PortRouting, EveryWriteReachingTheIoBarIsSeen) {
    struct Case {
        const char* what;
        unsigned barIndex;  // the adapter's I/O BAR; memory BARs before it
        uint32_t offset, length;
    };
    const Case cases[] = {
        {"BAR 0, a dword", 0, 0x10, 4},
        {"BAR 5, a dword", 5, 0x24, 4},
        {"BAR 0, its second byte alone", 0, 0x11, 1},
        {"from 0x0C through BAR 0", 0, 0x0C, 8},
        {"BARs 4 and 5 in one write", 5, 0x20, 8},
    };
    for (const Case& c : cases) {
        sim::MachineConfig config;
        config.pci.push_back(sim_test::AdapterFunction(5));
        config.pci.back().adapter = Revision(0x31);
        auto& bars = config.pci.back().bars;
        bars.clear();
        for (unsigned i = 0; i < c.barIndex; ++i) {
            bars.push_back(sim::BarConfig{false, 0xFE000000 + 0x1000 * i, 4096, false});
        }
        bars.push_back(sim::BarConfig{true, 0x1000, 16, false});
        sim::Machine m(config);
        void* device = OpenDetectionDevice(m);
        ASSERT_NE(device, reinterpret_cast<void*>(~uintptr_t{0})) << c.what;
        EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0x31u) << c.what;

        // The bytes as they stand, with the I/O BAR's second byte moved from 0x10 to 0x40.
        uint8_t bytes[8] = {};
        uint32_t request[4] = {0, 5, c.offset, c.length};
        uint32_t returned = 0;
        ASSERT_TRUE(m.DeviceIoControl(device, kConfigRead, request, sizeof request, bytes, c.length,
                                      &returned, nullptr));
        const uint32_t bar = 0x10 + 4 * c.barIndex;
        ASSERT_TRUE(bar + 1 >= c.offset && bar + 1 < c.offset + c.length) << c.what;
        bytes[bar + 1 - c.offset] = 0x40;
        ASSERT_TRUE(m.DeviceIoControl(device, kConfigWrite, request, sizeof request, bytes,
                                      c.length, &returned, nullptr));
        EXPECT_EQ(RevisionAt(m, kPci, 0, 0x1000), 0xFFu) << c.what;
        EXPECT_EQ(RevisionAt(m, kPci, 0, 0x4000), 0x31u) << c.what;
    }
}

}  // namespace

// Overlapping ranges and a range that wraps past the top of the port space: every port, in
// any order, reaches the first function in machine order that decodes it.
TEST(PortRouting, OverlappingAndWrappingRanges) {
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
    sim::Machine m(c);
    for (const auto& k : cases) {
        EXPECT_EQ(RevisionAt(m, kPci, k.bus, k.base), k.expect) << std::hex << k.base;
    }
    // The first port past a range belongs to the next one: the host command register there.
    uint32_t v = 0xFF;
    m.ReadPort(kPci, 0, 0x4010, 1, &v);
    EXPECT_EQ(v, 0u);
}
