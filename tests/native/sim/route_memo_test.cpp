// The machine remembers which function decodes a port; a configuration write through the
// detection device must make it look again, exactly as a machine that remembers nothing.
#include <gtest/gtest.h>

#include "sim_bench.h"

namespace {

using sim_test::kPci;

constexpr uint32_t kConfigRead = 0x220041;
constexpr uint32_t kConfigWrite = 0x220045;

sim::MachineConfig TwoAdapters() {
    sim::MachineConfig c;
    c.pci.push_back(sim_test::AdapterFunction(5));  // I/O 0x1000/16
    c.pci.back().adapter->revision = 0x31;
    c.pci.push_back(sim_test::AdapterFunction(6));
    c.pci.back().bars = {sim::BarConfig{true, 0x2000, 16, false}};
    c.pci.back().adapter->revision = 0x32;
    return c;
}

uint32_t RevisionAt(sim::Machine& m, uint32_t base) {
    m.WritePort(kPci, 0, base + 0x08, 2, 0x0C);
    uint32_t v = 0;
    m.ReadPort(kPci, 0, base + 0x0C, 1, &v);
    return v;
}

// A 4-byte configuration access of device `device` on bus 0, as the library makes it.
bool Config(sim::Machine& m, void* device, uint32_t code, uint32_t dev, uint32_t offset,
            uint32_t* value) {
    uint32_t request[4] = {0, dev, offset, 4};
    uint32_t returned = 0;
    return m.DeviceIoControl(device, code, request, sizeof request, value, 4, &returned, nullptr) !=
           0;
}

TEST(RouteMemo, ConfigurationWritesThroughTheDeviceAreSeenAtTheNextAccess) {
    sim::Machine m(TwoAdapters());
    void* device = m.CreateFileA("\\\\.\\NetDTect", 0xC0000000, 3, nullptr, 1, 0x40000080, nullptr);
    ASSERT_NE(device, reinterpret_cast<void*>(~uintptr_t{0}));

    EXPECT_EQ(RevisionAt(m, 0x1000), 0x31u);
    EXPECT_EQ(RevisionAt(m, 0x2000), 0x32u);
    EXPECT_EQ(RevisionAt(m, 0x1000), 0x31u);  // the range in front when the write comes

    // Sizing: all ones moves the range away, the restore brings it back.
    uint32_t ones = 0xFFFFFFFF;
    ASSERT_TRUE(Config(m, device, kConfigWrite, 5, 0x10, &ones));
    EXPECT_EQ(RevisionAt(m, 0x1000), 0xFFu);
    uint32_t saved = 0x1001;
    ASSERT_TRUE(Config(m, device, kConfigWrite, 5, 0x10, &saved));
    EXPECT_EQ(RevisionAt(m, 0x1000), 0x31u);

    // The second adapter moved onto the first one's range: the earlier function still wins;
    // moved away again, its own new range answers.
    uint32_t onto = 0x1001;
    ASSERT_TRUE(Config(m, device, kConfigWrite, 6, 0x10, &onto));
    EXPECT_EQ(RevisionAt(m, 0x2000), 0xFFu);
    EXPECT_EQ(RevisionAt(m, 0x1000), 0x31u);
    uint32_t elsewhere = 0x3001;
    ASSERT_TRUE(Config(m, device, kConfigWrite, 6, 0x10, &elsewhere));
    EXPECT_EQ(RevisionAt(m, 0x3000), 0x32u);

    // I/O decoding off for the first adapter: its range answers all ones.
    EXPECT_EQ(RevisionAt(m, 0x1000), 0x31u);
    uint32_t command = 0;
    ASSERT_TRUE(Config(m, device, kConfigRead, 5, 0x04, &command));
    uint32_t off = command & ~1u;
    ASSERT_TRUE(Config(m, device, kConfigWrite, 5, 0x04, &off));
    EXPECT_EQ(RevisionAt(m, 0x1000), 0xFFu);
    ASSERT_TRUE(Config(m, device, kConfigWrite, 5, 0x04, &command));
    EXPECT_EQ(RevisionAt(m, 0x1000), 0x31u);
}

// Any configuration write that reaches some byte of the I/O BAR moves the range at once: the
// last BAR, a single byte of one, a write that starts before the BARs.
TEST(RouteMemo, EveryWriteReachingTheIoBarIsSeen) {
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
        config.pci.back().adapter->revision = 0x31;
        auto& bars = config.pci.back().bars;
        bars.clear();
        for (unsigned i = 0; i < c.barIndex; ++i) {
            bars.push_back(sim::BarConfig{false, 0xFE000000 + 0x1000 * i, 4096, false});
        }
        bars.push_back(sim::BarConfig{true, 0x1000, 16, false});
        sim::Machine m(config);
        void* device =
            m.CreateFileA("\\\\.\\NetDTect", 0xC0000000, 3, nullptr, 1, 0x40000080, nullptr);
        ASSERT_NE(device, reinterpret_cast<void*>(~uintptr_t{0})) << c.what;
        EXPECT_EQ(RevisionAt(m, 0x1000), 0x31u) << c.what;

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
        EXPECT_EQ(RevisionAt(m, 0x1000), 0xFFu) << c.what;
        EXPECT_EQ(RevisionAt(m, 0x4000), 0x31u) << c.what;
    }
}

// A write to a bridge's command register, bus numbers, I/O window or its upper halves
// changes which ports reach the adapter behind it, at the next access.
TEST(RouteMemo, WritesToABridgeAreSeen) {
    sim::MachineConfig config;
    sim::PciFunctionConfig bridge;
    bridge.device = 1;
    bridge.vendorId = 0x1014;
    bridge.deviceId = 0x0022;
    bridge.headerType = 1;
    bridge.secondaryBus = 1;
    bridge.io32 = true;  // window 0x5000-0x5FFF, from firmware
    config.pci.push_back(bridge);
    config.pci.push_back(sim_test::AdapterFunction(0));
    config.pci.back().bus = 1;
    config.pci.back().bars = {sim::BarConfig{true, 0x5000, 16, false}};
    config.pci.back().adapter->revision = 0x31;
    sim::Machine m(config);
    void* device = m.CreateFileA("\\\\.\\NetDTect", 0xC0000000, 3, nullptr, 1, 0x40000080, nullptr);
    ASSERT_NE(device, reinterpret_cast<void*>(~uintptr_t{0}));
    auto revision = [&m] {
        m.WritePort(kPci, 1, 0x5008, 2, 0x0C);
        uint32_t v = 0;
        m.ReadPort(kPci, 1, 0x500C, 1, &v);
        return v;
    };
    struct Case {
        const char* what;
        uint32_t offset, length, value, saved;
    };
    const Case cases[] = {
        {"I/O space enable off", 0x04, 2, 0x0006, 0x0001},
        {"the window moved", 0x1C, 2, 0x6161, 0x5151},
        {"the window's upper halves", 0x30, 4, 0x00010001, 0},
        {"the limit's upper half alone", 0x32, 2, 0xFFFF, 0},  // still covers the adapter
        {"the secondary bus renumbered", 0x19, 1, 2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(revision(), 0x31u) << c.what;
        uint32_t request[4] = {0, 1, c.offset, c.length};
        uint32_t value = c.value, returned = 0;
        ASSERT_TRUE(m.DeviceIoControl(device, kConfigWrite, request, sizeof request, &value,
                                      c.length, &returned, nullptr));
        EXPECT_EQ(revision(), c.offset == 0x32 ? 0x31u : 0xFFu) << c.what;
        value = c.saved;
        ASSERT_TRUE(m.DeviceIoControl(device, kConfigWrite, request, sizeof request, &value,
                                      c.length, &returned, nullptr));
    }
    EXPECT_EQ(revision(), 0x31u);
}

}  // namespace
