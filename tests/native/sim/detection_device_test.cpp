// The detection device: opening it, the configuration request block, and every way a
// request fails.
#include <gtest/gtest.h>

#include <cstring>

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

TEST(DetectionDevice, AbsentFunctionsReadAllOnes) {
    sim::Machine m(Config());
    void* h = Open(m);
    const Block blocks[] = {{0, 5, 0, 4},             // function 0 of device 5 is absent
                            {0, 6 | (2 << 5), 0, 4},  // other device
                            {1, 5 | (2 << 5), 0, 4},  // other bus
                            {256, 5 | (2 << 5), 0, 4}};
    for (const Block& b : blocks) {
        uint32_t v = 0;
        EXPECT_EQ(Request(m, h, kRead, &b, 16, &v, 4).ok, 1);
        EXPECT_EQ(v, 0xFFFFFFFFu) << "bus " << b.bus << " slot " << b.slot;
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
