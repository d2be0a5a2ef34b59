// The detection device: opening it, the configuration request block, and every way a
// request fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "sim/machine.h"
#include "sim_bench.h"

namespace {

constexpr uint32_t kRead = 0x220041;
constexpr uint32_t kWrite = 0x220045;
const char kPath[] = "\\\\.\\NetDTect";
void* const kInvalid = reinterpret_cast<void*>(~uintptr_t{0});

struct Block {
    uint32_t bus, slot, offset, length;
};

sim::MachineConfig Config(sim::DetectionDevice d = sim::DetectionDevice::Present) {
    sim::MachineConfig c;
    c.detectionDevice = d;
    c.pci.push_back(sim_test::AdapterFunction(5));
    c.pci.back().function = 2;
    c.pci.back().interruptLine = 11;
    return c;
}

void* Open(sim::Machine& m) {
    return m.CreateFileA(kPath, 0xC0000000, 3, nullptr, 1, 0x40000080, nullptr);
}

struct Outcome {
    int ok;
    uint32_t error;
    uint32_t returned;
};

Outcome Request(sim::Machine& m, void* h, uint32_t code, const void* in, uint32_t inSize, void* out,
                uint32_t outSize) {
    uint32_t returned = 0xDEAD;
    int ok =
        m.DeviceIoControl(h, code, const_cast<void*>(in), inSize, out, outSize, &returned, nullptr);
    return {ok, ok ? 0 : m.GetLastError(), returned};
}

TEST(DetectionDevice, ReadsAndWritesThroughTheOutputBuffer) {
    sim::Machine m(Config());
    void* h = Open(m);
    ASSERT_NE(h, kInvalid);
    const uint32_t slot = 5 | (2 << 5);

    uint8_t header[64];
    std::memset(header, 0, sizeof header);
    Block b{0, slot, 0, 64};
    Outcome r = Request(m, h, kRead, &b, 16, header, 64);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.returned, 64u);
    EXPECT_EQ(header[0], 0x5A);
    EXPECT_EQ(header[1], 0x1E);
    EXPECT_EQ(header[3], 0xC2);
    EXPECT_EQ(header[0x3C], 11);

    uint8_t bar[4] = {0x01, 0xD0, 0, 0};  // the data to write travels as output
    Block w{0, slot, 0x10, 4};
    EXPECT_EQ(Request(m, h, kWrite, &w, 16, bar, 4).ok, 1);
    EXPECT_EQ(m.PciFunction(0, 5, 2)->Read(0x10, 4), 0xD001u);

    // Byte granular: one byte in the middle of the BAR.
    uint8_t one = 0;
    Block b1{0, slot, 0x11, 1};
    EXPECT_EQ(Request(m, h, kRead, &b1, 16, &one, 1).ok, 1);
    EXPECT_EQ(one, 0xD0);
}

// What a request moves, byte by byte: the bytes it does not move keep the caller's 0xAB.
TEST(DetectionDevice, EmptySlotsAndMissingBusesComeBackShortButSucceed) {
    struct Case {
        const char* what;
        uint32_t code;
        Block block;
        std::vector<uint8_t> bytes;  // the buffer afterwards: as many bytes as the block asks
    };
    const uint8_t x = 0xAB;
    const uint32_t adapter = 5 | (2 << 5);
    const Case cases[] = {
        {"adapter", kRead, {0, adapter, 0, 4}, {0x5A, 0x1E, 0x40, 0xC2}},
        {"its function 0 is empty", kRead, {0, 5, 0, 4}, {0xFF, 0xFF, x, x}},
        {"an empty slot: the vendor ID only", kRead, {0, 6, 0, 64}, {0xFF, 0xFF, x, x, x, x}},
        {"vendor ID's high byte", kRead, {0, 6, 1, 3}, {0xFF, x, x}},
        {"one byte of it", kRead, {0, 6, 0, 1}, {0xFF}},
        {"past the vendor ID", kRead, {0, 6, 0x10, 4}, {x, x, x, x}},
        {"behind the bridge, nothing there", kRead, {3, 0, 0, 4}, {0xFF, 0xFF, x, x}},
        {"a bus that does not exist", kRead, {1, adapter, 0, 4}, {x, x, x, x}},
        {"beyond the bridge's subordinate bus", kRead, {4, 0, 0, 4}, {x, x, x, x}},
        {"bus 256", kRead, {256, adapter, 0, 4}, {x, x, x, x}},
        {"a write to an empty slot", kWrite, {0, 6, 0x3C, 1}, {x}},
    };
    sim::MachineConfig c = Config();
    sim::PciFunctionConfig bridge;
    bridge.device = 9;
    bridge.vendorId = 0x1014;
    bridge.deviceId = 0x0022;
    bridge.headerType = 1;
    bridge.secondaryBus = 2;
    bridge.config = {{0x1A, 3}};  // subordinate bus 3
    c.pci.push_back(bridge);
    sim::Machine m(c);
    void* h = Open(m);
    for (const Case& k : cases) {
        std::vector<uint8_t> buffer(k.block.length, x);
        Outcome r = Request(m, h, k.code, &k.block, 16, buffer.data(), k.block.length);
        EXPECT_EQ(r.ok, 1) << k.what;
        const size_t moved = static_cast<size_t>(
            std::count_if(k.bytes.begin(), k.bytes.end(), [&](uint8_t b) { return b != x; }));
        EXPECT_EQ(r.returned, k.code == kWrite ? 0u : moved) << k.what;
        EXPECT_EQ(m.configRequests().back().transferred, r.returned) << k.what;
        for (size_t i = 0; i < k.bytes.size(); ++i) {
            EXPECT_EQ(buffer[i], k.bytes[i]) << k.what << ", byte " << i;
        }
    }
}

TEST(DetectionDevice, ChosenRequestsAreCutShort) {
    sim::MachineConfig c = Config();
    c.configShort = {{2, 3}, {3, 0}, {5, 1}};
    sim::Machine m(c);
    void* h = Open(m);
    const Block header{0, 5 | (2 << 5), 0, 4};
    const Block bar{0, 5 | (2 << 5), 0x10, 4};
    struct Step {
        uint32_t code;
        const Block* block;
        uint32_t data;  // written, or what the buffer holds afterwards
        uint32_t returned;
        uint32_t bar;  // the register afterwards
    };
    const Step steps[] = {
        {kRead, &header, 0xC2401E5A, 4, 0x1001},
        {kRead, &header, 0xAB401E5A, 3, 0x1001},  // request 2: three bytes
        {kRead, &header, 0xABABABAB, 0, 0x1001},  // request 3: none
        {kWrite, &bar, 0x0000D001, 4, 0xD001},
        {kWrite, &bar, 0x0000E0F1, 1, 0xD0F1},  // request 5: the low byte alone
        {kRead, &bar, 0x0000D0F1, 4, 0xD0F1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        uint32_t v = s.code == kWrite ? s.data : 0xABABABAB;
        Outcome r = Request(m, h, s.code, s.block, 16, &v, 4);
        EXPECT_EQ(r.ok, 1) << "request " << i + 1;
        EXPECT_EQ(r.returned, s.returned) << "request " << i + 1;
        if (s.code == kRead) {
            EXPECT_EQ(v, s.data) << "request " << i + 1;
        }
        EXPECT_EQ(m.PciFunction(0, 5, 2)->Read(0x10, 4), s.bar) << "request " << i + 1;
    }
}

TEST(DetectionDevice, MalformedRequestsFailWithInvalidParameter) {
    struct Case {
        const char* what;
        uint32_t code, inSize;
        Block block;
        uint32_t outSize;
        bool nullOut;
        uint32_t error;
    };
    const Case cases[] = {
        {"input 15 bytes", kRead, 15, {0, 5, 0, 4}, 4, false, 87},
        {"input 17 bytes", kRead, 17, {0, 5, 0, 4}, 4, false, 87},
        {"output smaller than length", kRead, 16, {0, 5, 0, 8}, 4, false, 87},
        {"past the end", kRead, 16, {0, 5, 0xFE, 4}, 4, false, 87},
        {"offset wraps", kWrite, 16, {0, 5, 0xFFFFFFFF, 2}, 4, false, 87},
        {"no output buffer", kRead, 16, {0, 5, 0, 4}, 4, true, 87},
        {"other control code", 0x220049, 16, {0, 5, 0, 4}, 4, false, 1},
        {"last four bytes", kRead, 16, {0, 5, 0xFC, 4}, 4, false, 0},
        {"nothing at the end", kRead, 16, {0, 5, 0x100, 0}, 0, false, 0},
    };
    sim::Machine m(Config());
    void* h = Open(m);
    for (const Case& c : cases) {
        uint8_t in[20] = {};
        std::memcpy(in, &c.block, sizeof c.block);
        uint8_t out[8] = {};
        Outcome r = Request(m, h, c.code, in, c.inSize, c.nullOut ? nullptr : out, c.outSize);
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.ok, c.error == 0 ? 1 : 0) << c.what;
        if (c.error) {
            EXPECT_EQ(r.returned, 0u) << c.what;
        }
    }
}

TEST(DetectionDevice, MissingRefusingAndTheNthRequestFailing) {
    {
        sim::Machine m(Config(sim::DetectionDevice::Missing));
        EXPECT_EQ(Open(m), kInvalid);
        EXPECT_EQ(m.GetLastError(), 2u);
        EXPECT_EQ(m.stats().device_opens, 0u);
    }
    {
        sim::Machine m(Config(sim::DetectionDevice::Refuses));
        void* h = Open(m);
        ASSERT_NE(h, kInvalid);
        Block b{0, 5 | (2 << 5), 0, 4};
        uint32_t v = 0;
        EXPECT_EQ(Request(m, h, kRead, &b, 16, &v, 4).ok, 0);
        EXPECT_EQ(Request(m, h, kWrite, &b, 16, &v, 4).ok, 0);
        EXPECT_EQ(m.stats().config_reads, 1u);
        EXPECT_EQ(m.stats().config_writes, 1u);
    }
    {
        sim::MachineConfig c = Config();
        c.configFailAt = 2;
        sim::Machine m(c);
        void* h = Open(m);
        Block b{0, 5 | (2 << 5), 0, 4};
        uint32_t v = 0;
        EXPECT_EQ(Request(m, h, kRead, &b, 16, &v, 4).ok, 1);
        EXPECT_EQ(Request(m, h, kWrite, &b, 16, &v, 4).error, 31u) << "the second request";
        EXPECT_EQ(m.PciFunction(0, 5, 2)->Read(0, 4), 0xC2401E5Au) << "and it wrote nothing";
        EXPECT_EQ(Request(m, h, kRead, &b, 16, &v, 4).ok, 1);
        ASSERT_EQ(m.configRequests().size(), 3u);
        EXPECT_FALSE(m.configRequests()[1].ok);
        EXPECT_TRUE(m.configRequests()[1].write);
    }
}

TEST(DetectionDevice, NameIsCaseInsensitiveAndNeedsTheDevicePrefix) {
    sim::Machine m(Config());
    EXPECT_NE(m.CreateFileA("\\\\.\\netdtect", 0xC0000000, 3, nullptr, 3, 0, nullptr), kInvalid);
    EXPECT_EQ(m.CreateFileA("NetDTect", 0xC0000000, 3, nullptr, 3, 0, nullptr), kInvalid);
    EXPECT_EQ(m.CreateFileA("\\Device\\NetDTect", 0xC0000000, 3, nullptr, 3, 0, nullptr), kInvalid);
    EXPECT_EQ(m.CreateFileA(kPath, 0xC0000000, 3, nullptr, 0, 0, nullptr), kInvalid)
        << "disposition 0 is invalid";
    EXPECT_EQ(m.GetLastError(), 87u);
}

}  // namespace
