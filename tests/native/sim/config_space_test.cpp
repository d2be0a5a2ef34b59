// Configuration space registers: BAR sizing as a probe sees it, the bridge registers at
// 0x18-0x1F, read-only and writable header fields, absent functions.
#include "sim/config_space.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "sim/machine.h"

namespace {

using sim::BarConfig;
using sim::ConfigSpace;

sim::PciFunctionConfig Function(std::optional<BarConfig> bar0, uint8_t headerType = 0) {
    sim::PciFunctionConfig f;
    f.bus = 1;
    f.vendorId = 0x1E5A;
    f.deviceId = 0xC240;
    f.headerType = headerType;
    f.interruptLine = 11;
    f.bars = {bar0};
    return f;
}

TEST(ConfigSpaceBar, SizingReadsTheMaskAndRestoreKeepsTheValue) {
    struct Case {
        const char* what;
        std::optional<BarConfig> bar;
        uint32_t initial, mask;
    };
    const Case cases[] = {
        {"io 16", BarConfig{true, 0x1000, 16, false}, 0x00001001, 0xFFFFFFF1},
        {"io 256", BarConfig{true, 0xE000, 256, false}, 0x0000E001, 0xFFFFFF01},
        {"io 4", BarConfig{true, 0x2004, 4, false}, 0x00002005, 0xFFFFFFFD},
        {"io base below its size", BarConfig{true, 0x1010, 64, false}, 0x00001001, 0xFFFFFFC1},
        {"memory 4K", BarConfig{false, 0xFEBF0000, 4096, false}, 0xFEBF0000, 0xFFFFF000},
        {"unimplemented", std::nullopt, 0, 0},
        {"read-only fault", BarConfig{true, 0x1000, 16, true}, 0x00001001, 0x00001001},
        {"io 16-bit decoder", BarConfig{true, 0x1000, 16, false, true}, 0x00001001, 0x0000FFF1},
        {"io 16-bit, 256", BarConfig{true, 0xFF00, 256, false, true}, 0x0000FF01, 0x0000FF01},
        {"io mask bit 0 clear", BarConfig{true, 0x1000, 16, false, false, true}, 0x00001001,
         0xFFFFFFF0},
        {"io 4, mask bit 0 clear", BarConfig{true, 0x2004, 4, false, false, true}, 0x00002005,
         0xFFFFFFFC},
        {"both", BarConfig{true, 0x1000, 32, false, true, true}, 0x00001001, 0x0000FFE0},
        {"read-only, mask bit 0 kept", BarConfig{true, 0x1000, 16, true, false, true}, 0x00001001,
         0x00001001},
    };
    for (const Case& c : cases) {
        ConfigSpace s(Function(c.bar));
        EXPECT_EQ(s.Read(0x10, 4), c.initial) << c.what;
        s.Write(0x10, 4, 0xFFFFFFFF);
        EXPECT_EQ(s.Read(0x10, 4), c.mask) << c.what;
        s.Write(0x10, 4, c.initial);
        EXPECT_EQ(s.Read(0x10, 4), c.initial) << c.what;
    }
}

// The I/O flag of a register with the bit-0 fault follows the last write to its low byte:
// clear after a write of all ones, set after any other, the restore of a saved low byte of
// 0xFF among them.
TEST(ConfigSpaceBar, MaskBit0ClearFollowsTheLowByteWritten) {
    ConfigSpace s(Function(BarConfig{true, 0x1000, 16, false, false, true}));
    struct Step {
        unsigned offset, width;
        uint32_t write, expect;
    };
    const Step steps[] = {
        {0x10, 1, 0xFF, 0x000010F0},       {0x11, 1, 0x20, 0x000020F0},
        {0x10, 1, 0xF1, 0x000020F1},       {0x10, 4, 0xFFFFFFFF, 0xFFFFFFF0},
        {0x10, 4, 0x00003000, 0x00003001}, {0x10, 2, 0xFFFF, 0x0000FFF0},
        {0x10, 4, 0x0000FFFF, 0x0000FFF1},
    };
    for (const Step& st : steps) {
        s.Write(st.offset, st.width, st.write);
        EXPECT_EQ(s.Read(0x10, 4), st.expect) << "after " << std::hex << st.write;
    }
    EXPECT_TRUE(s.Bar(0).io) << "it still decodes I/O";
    EXPECT_EQ(s.Bar(0).base, 0xFFF0u);
}

TEST(ConfigSpaceBar, KeepsTheLastValueWrittenAndDecodesIt) {
    ConfigSpace s(Function(BarConfig{true, 0x1000, 16, false}));
    s.Write(0x10, 4, 0x0000D00F);  // low flag bits are read-only, bits 2-3 below the size
    EXPECT_EQ(s.Read(0x10, 4), 0x0000D001u);
    ConfigSpace::BarDecode d = s.Bar(0);
    EXPECT_TRUE(d.implemented && d.io);
    EXPECT_EQ(d.base, 0xD000u);
    EXPECT_EQ(d.size, 16u);
    EXPECT_FALSE(s.Bar(1).implemented);
    s.Write(0x14, 4, 0xFFFFFFFF);
    EXPECT_EQ(s.Read(0x14, 4), 0u) << "unimplemented ignores writes";
}

TEST(ConfigSpaceHeader, FixedAndWritableFields) {
    sim::PciFunctionConfig f = Function(std::nullopt);
    f.config = {{0x08, 0x03}, {0x2C, 0x5A}, {0x3D, 0x01}};
    ConfigSpace s(f);
    struct Case {
        unsigned offset, width;
        uint32_t write, expect;
    };
    const Case cases[] = {
        {0x00, 4, 0x12345678, 0xC2401E5A},  // vendor and device read-only
        {0x04, 2, 0xFFFF, 0x0547},          // command: only its writable bits
        {0x04, 2, 0x0000, 0x0000},
        {0x06, 2, 0xFFFF, 0x0000},  // status: error bits write-1-to-clear, nothing set
        {0x08, 1, 0xFF, 0x03},      // revision from the raw bytes, read-only
        {0x0E, 1, 0x81, 0x00},      // header type read-only
        {0x2C, 1, 0x00, 0x5A},      // subsystem read-only
        {0x3C, 1, 0x05, 0x05},      // interrupt line writable
        {0x3D, 1, 0x07, 0x01},      // interrupt pin read-only
        {0x40, 4, 0xFFFFFFFF, 0},   // beyond the header: nothing
    };
    for (const Case& c : cases) {
        s.Write(c.offset, c.width, c.write);
        EXPECT_EQ(s.Read(c.offset, c.width), c.expect) << "offset " << c.offset;
    }
}

TEST(ConfigSpaceHeader, StatusErrorBitsClearOnlyWhereOnesAreWritten) {
    sim::PciFunctionConfig f = Function(std::nullopt);
    f.config = {{0x06, 0x10}, {0x07, 0xF9}};
    ConfigSpace s(f);
    s.Write(0x06, 2, 0x2000);
    EXPECT_EQ(s.Read(0x06, 2), 0xD910u);
    s.Write(0x06, 2, 0xFFFF);
    EXPECT_EQ(s.Read(0x06, 2), 0x0010u) << "capabilities bit stays";
}

TEST(ConfigSpaceHeader, AbsentFunctionReadsAllOnes) {
    ConfigSpace s;
    EXPECT_EQ(s.Read(0x00, 4), 0xFFFFFFFFu);
    s.Write(0x04, 2, 0);
    EXPECT_EQ(s.Read(0x04, 2), 0xFFFFu);
    EXPECT_FALSE(s.Bar(0).implemented);
}

// Bit 7 of the header type on function 0 of every device with another function, whatever
// the header; raw bytes still lie over it.
TEST(ConfigSpaceHeader, MultiFunctionBitOnFunctionZero) {
    struct Fn {
        uint8_t bus, device, function, headerType;
        std::vector<std::pair<uint8_t, uint8_t>> config;
        uint8_t expect;
    };
    const Fn functions[] = {
        {0, 3, 0, 0, {}, 0x80},
        {0, 3, 1, 0, {}, 0x00},  // two functions
        {0, 4, 0, 0, {}, 0x00},  // one function
        {1, 4, 1, 0, {}, 0x00},  // same device number, other bus
        {0, 6, 7, 0, {}, 0x00},  // no function 0
        {0, 7, 0, 1, {}, 0x81},
        {0, 7, 5, 0, {}, 0x00},  // a bridge and a function 5
        {0, 8, 0, 0, {{0x0E, 0x00}}, 0x00},
        {0, 8, 1, 0, {}, 0x00},              // raw byte clears it
        {0, 9, 0, 0, {{0x0E, 0x80}}, 0x80},  // or sets it
    };
    sim::MachineConfig c;
    for (const Fn& f : functions) {
        sim::PciFunctionConfig p = Function(std::nullopt, f.headerType);
        p.bus = f.bus;
        p.device = f.device;
        p.function = f.function;
        p.config = f.config;
        c.pci.push_back(p);
    }
    sim::Machine m(c);
    for (const Fn& f : functions) {
        EXPECT_EQ(m.PciFunction(f.bus, f.device, f.function)->Read(0x0E, 1), f.expect)
            << "bus " << int(f.bus) << " device " << int(f.device) << " function "
            << int(f.function);
    }
}

TEST(ConfigSpaceBridge, BusNumbersWindowsAndSecondaryStatus) {
    sim::PciFunctionConfig f = Function(std::nullopt, 1);
    f.vendorId = 0x1014;
    f.deviceId = 0x0022;
    f.secondaryBus = 2;
    f.bars = {std::nullopt, std::nullopt, BarConfig{true, 0x3000, 16, false}};
    f.config = {{0x1F, 0x20}, {0x1B, 0x40}};  // received master abort, latency 0x40
    ConfigSpace s(f);
    EXPECT_EQ(s.barCount(), 2u);
    EXPECT_FALSE(s.Bar(2).implemented) << "a bridge has two BARs";
    EXPECT_EQ(s.Read(0x0E, 1), 0x01u);
    EXPECT_EQ(s.Read(0x18, 4), 0x40020201u) << "primary 1 (own bus), secondary 2, subordinate 2";
    EXPECT_EQ(s.Read(0x1C, 4), 0x20000000u);

    // What a probe of dwords 0x18 and 0x1C does to them.
    struct Case {
        unsigned offset;
        uint32_t write, expect;
    };
    const Case cases[] = {
        {0x18, 0xFFFFFFFF, 0xFFFFFFFF},  // all four bytes writable
        {0x18, 0x40020201, 0x40020201},
        {0x1C, 0xFFFFFFFF, 0x0000F0F0},  // I/O base/limit nibbles; status bit cleared
        {0x1C, 0x20000000, 0x00000000},  // writing the old status back clears nothing more
        {0x1C, 0x0000A050, 0x0000A050},
        {0x20, 0xFFFFFFFF, 0xFFF0FFF0},  // memory base and limit
        {0x24, 0xFFFFFFFF, 0xFFF0FFF0},
        {0x28, 0xFFFFFFFF, 0x00000000},  // no 64-bit prefetchable window
        {0x30, 0xFFFFFFFF, 0x00000000},  // no 32-bit I/O window
    };
    for (const Case& c : cases) {
        s.Write(c.offset, 4, c.write);
        EXPECT_EQ(s.Read(c.offset, 4), c.expect) << "offset " << c.offset;
    }
}

// Bus numbers given apart, and the I/O window with its addressing: a 16-bit bridge's
// upper halves read 0 and take no writes, a 32-bit bridge's hold bits 31-16; the low
// nibble of I/O base and limit says which, read-only, also where raw bytes lay it over.
TEST(ConfigSpaceBridge, BusNumbersAndIoWindowAsGiven) {
    struct Case {
        const char* what;
        std::optional<uint8_t> primary, subordinate;
        std::optional<sim::IoWindowConfig> window;
        std::optional<bool> io32;
        std::vector<std::pair<uint8_t, uint8_t>> raw;
        uint32_t busNumbers, ioBaseLimit, upper;
        uint32_t afterOnes;  // dword 0x30 after all ones are written to it
    };
    const Case cases[] = {
        {"defaults", {}, {}, {}, {}, {}, 0x00020201, 0x0000, 0, 0},
        {"primary and subordinate", 0, 5, {}, {}, {}, 0x00050200, 0x0000, 0, 0},
        {"16-bit window",
         {},
         {},
         sim::IoWindowConfig{0x2000, 0x3FFF},
         {},
         {},
         0x00020201,
         0x3020,
         0,
         0},
        {"32-bit window",
         {},
         {},
         sim::IoWindowConfig{0x12000, 0x3FFFF},
         {},
         {},
         0x00020201,
         0xF121,
         0x00030001,
         0xFFFFFFFF},
        {"32-bit low window",
         {},
         {},
         sim::IoWindowConfig{0x2000, 0x2FFF},
         true,
         {},
         0x00020201,
         0x2121,
         0,
         0xFFFFFFFF},
        {"32-bit, no window", {}, {}, {}, true, {}, 0x00020201, 0x0101, 0, 0xFFFFFFFF},
        {"raw bytes make it 32-bit",
         {},
         {},
         {},
         {},
         {{0x1C, 0x41}, {0x1D, 0x41}, {0x30, 7}},
         0x00020201,
         0x4141,
         7,
         0xFFFFFFFF},
        {"raw bytes over the bus numbers",
         {},
         4,
         {},
         {},
         {{0x1A, 6}, {0x18, 3}},
         0x00060203,
         0x0000,
         0,
         0},
    };
    for (const Case& c : cases) {
        sim::PciFunctionConfig f = Function(std::nullopt, 1);
        f.secondaryBus = 2;
        f.primaryBus = c.primary;
        f.subordinateBus = c.subordinate;
        f.ioWindow = c.window;
        f.io32 = c.io32;
        f.config = c.raw;
        ConfigSpace s(f);
        EXPECT_EQ(s.Read(0x18, 4), c.busNumbers) << c.what;
        EXPECT_EQ(s.Read(0x1C, 2), c.ioBaseLimit) << c.what;
        EXPECT_EQ(s.Read(0x30, 4), c.upper) << c.what;
        s.Write(0x1C, 2, 0x0000);
        EXPECT_EQ(s.Read(0x1C, 2), c.ioBaseLimit & 0x0F0F) << c.what << ": the nibbles stay";
        s.Write(0x30, 4, 0xFFFFFFFF);
        EXPECT_EQ(s.Read(0x30, 4), c.afterOnes) << c.what;
    }
}

}  // namespace
