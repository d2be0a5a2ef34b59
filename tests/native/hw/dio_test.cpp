// Internal register access: port sequences and byte lanes, read-modify-write of SerialIo
// without any cached copy, and the cost of each operation.
#include "hw/dio.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/native/hw/hw_fixture.h"

namespace {

using hw_test::Bench;

std::string Describe(const std::vector<Bench::PortAccess>& log) {
    std::string out;
    char buf[48];
    for (const auto& a : log) {
        if (a.write) {
            snprintf(buf, sizeof buf, "W%u %02X=%X ", a.width, a.port, a.value);
        } else {
            snprintf(buf, sizeof buf, "R%u %02X ", a.width, a.port);
        }
        out += buf;
    }
    return out;
}

// The two data bits read their lines, and a read-modify-write writes back what it read, so
// the comparisons below are of the other bits.
constexpr uint8_t kLatches = static_cast<uint8_t>(~(hw_test::kEepromData | hw_test::kMgmtData));

class Dio : public ::testing::Test {
  protected:
    Bench bench{hw_test::Adapter(hw_test::StandardImage(), {})};
    uint32_t base = bench.ioBase;
};

TEST_F(Dio, EachAccessWritesTheAddressThenUsesItsByteLane) {
    struct Case {
        const char* what;
        void (*run)(uint32_t base);
        const char* ports;
    };
    const Case cases[] = {
        {"DioRead8 0x0D", [](uint32_t b) { hw::DioRead8(b, 0x0D); }, "W2 08=D R1 0D "},
        {"DioRead8 0x0C", [](uint32_t b) { hw::DioRead8(b, 0x0C); }, "W2 08=C R1 0C "},
        {"DioRead16 0x46", [](uint32_t b) { hw::DioRead16(b, 0x46); }, "W2 08=46 R2 0E "},
        {"DioRead16 0x45", [](uint32_t b) { hw::DioRead16(b, 0x45); }, "W2 08=45 R2 0C "},
        {"DioRead24 0x31", [](uint32_t b) { hw::DioRead24(b, 0x31); }, "W2 08=31 R2 0C R1 0E "},
        {"DioRead24 0x30", [](uint32_t b) { hw::DioRead24(b, 0x30); }, "W2 08=30 R2 0C R1 0E "},
        {"DioWrite8 0x0F", [](uint32_t b) { hw::DioWrite8(b, 0x0F, 0xA5); }, "W2 08=F W1 0F=A5 "},
        {"DioWrite16 0x46", [](uint32_t b) { hw::DioWrite16(b, 0x46, 0xBEEF); },
         "W2 08=46 W2 0E=BEEF "},
        {"DioWrite32 0x43", [](uint32_t b) { hw::DioWrite32(b, 0x43, 0x12345678); },
         "W2 08=43 W4 0C=12345678 "},
        {"DioTestBits", [](uint32_t b) { hw::DioTestBits(b, hw::kSerialIo, 0x08); },
         "W2 08=1 R1 0D "},
    };
    for (const Case& c : cases) {
        bench.Mark();
        c.run(base);
        EXPECT_EQ(Describe(bench.portLog), c.ports) << c.what;
    }
}

TEST_F(Dio, TwentyFourBitReadPutsTheWordLowAndTheByteAbove) {
    // Internal registers 0x30-0x33 hold 0x11 0x22 0x33 0x44; the read takes 0x30-0x32.
    hw::DioWrite32(base, 0x30, 0x44332211);
    EXPECT_EQ(hw::DioRead24(base, 0x30), 0x00332211u);
    EXPECT_EQ(hw::DioRead24(base, 0x31), 0x00332211u) << "the low address bits are ignored";
    EXPECT_EQ(hw::DioRead16(base, 0x32), 0x4433);
    EXPECT_EQ(hw::DioRead8(base, 0x33), 0x44);
}

TEST_F(Dio, SetClearAndPulseReadTheRegisterAfreshEveryTime) {
    // Another agent (here: the test, straight at the ports) changes SerialIo between two
    // operations; a layer with a shadow copy would write its stale view back.
    hw::DioWrite8(base, hw::kSerialIo, 0x00);
    hw::DioSetBits(base, hw::kSerialIo, hw_test::kPhyResetRelease);
    bench.machine->WritePort(5, 0, base + 0x08, 2, hw::kSerialIo);
    bench.machine->WritePort(5, 0, base + 0x0D, 1,
                             hw_test::kMgmtIntEnable | hw_test::kPhyResetRelease);
    hw::DioSetBits(base, hw::kSerialIo, hw_test::kMgmtDriveEnable);
    const auto* controller = bench.machine->PciAdapter(0, 4, 0);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->serialIo() & kLatches,
              hw_test::kMgmtIntEnable | hw_test::kPhyResetRelease | hw_test::kMgmtDriveEnable);

    bench.machine->WritePort(5, 0, base + 0x08, 2, hw::kSerialIo);
    bench.machine->WritePort(5, 0, base + 0x0D, 1, hw_test::kMgmtDriveEnable);
    hw::DioPulseLow(base, hw::kSerialIo, hw_test::kMgmtClock);
    EXPECT_EQ(controller->serialIo() & kLatches, hw_test::kMgmtDriveEnable | hw_test::kMgmtClock);
}

TEST_F(Dio, PulsesAndTestsTouchOnlyTheirMask) {
    const uint8_t start = hw_test::kMgmtIntEnable | hw_test::kPhyResetRelease;
    hw::DioWrite8(base, hw::kSerialIo, start);
    const auto* controller = bench.machine->PciAdapter(0, 4, 0);
    ASSERT_NE(controller, nullptr);

    hw::DioPulseLow(base, hw::kSerialIo, hw_test::kMgmtClock);
    EXPECT_EQ(controller->serialIo() & kLatches, start | hw_test::kMgmtClock)
        << "PulseLow ends set";
    hw::DioPulseHigh(base, hw::kSerialIo, hw_test::kEepromClock);
    EXPECT_EQ(controller->serialIo() & kLatches, start | hw_test::kMgmtClock)
        << "PulseHigh ends clear";
    hw::DioClearBits(base, hw::kSerialIo, hw_test::kMgmtClock);
    EXPECT_EQ(controller->serialIo() & kLatches, start);

    EXPECT_EQ(hw::DioTestBits(base, hw::kSerialIo, hw_test::kPhyResetRelease), 1u);
    EXPECT_EQ(hw::DioTestBits(base, hw::kSerialIo, hw_test::kMgmtClock), 0u);
    EXPECT_EQ(hw::DioTestBits(base, hw::kSerialIo, 0x88), 1u) << "any bit of the mask";
    EXPECT_EQ(hw::DioTestBits(base, hw::kSerialIo, 0x44), 0u);
}

TEST_F(Dio, TestBitsOnAPlainRegister) {
    // Internal register 0x40 is plain storage: the edge cases 0x30/0x10, 0x20/0x10, 0x02/0x03.
    struct Case {
        uint8_t value, mask;
        uint32_t expected;
    };
    for (const Case& c : {Case{0x30, 0x10, 1}, Case{0x20, 0x10, 0}, Case{0x02, 0x03, 1}}) {
        hw::DioWrite8(base, 0x40, c.value);
        EXPECT_EQ(hw::DioTestBits(base, 0x40, c.mask), c.expected)
            << std::hex << int(c.value) << " & " << int(c.mask);
    }
}

TEST_F(Dio, AccessCounts) {
    // Address write + data access = 2; read-modify-write = (write, read) + (write, write) = 4
    // with one read; a pulse is two of them; a test is one address write and one read.
    struct Case {
        const char* what;
        void (*run)(uint32_t base);
        uint64_t reads, writes;
    };
    const Case cases[] = {
        {"read8", [](uint32_t b) { hw::DioRead8(b, hw::kSerialIo); }, 1, 1},
        {"read24", [](uint32_t b) { hw::DioRead24(b, 0x30); }, 2, 1},
        {"write32", [](uint32_t b) { hw::DioWrite32(b, 0x30, 1); }, 0, 2},
        {"set", [](uint32_t b) { hw::DioSetBits(b, hw::kSerialIo, 0x08); }, 1, 3},
        {"clear", [](uint32_t b) { hw::DioClearBits(b, hw::kSerialIo, 0x08); }, 1, 3},
        {"pulse high", [](uint32_t b) { hw::DioPulseHigh(b, hw::kSerialIo, 0x08); }, 2, 6},
        {"pulse low", [](uint32_t b) { hw::DioPulseLow(b, hw::kSerialIo, 0x08); }, 2, 6},
        {"test", [](uint32_t b) { hw::DioTestBits(b, hw::kSerialIo, 0x08); }, 1, 1},
    };
    for (const Case& c : cases) {
        bench.Mark();
        c.run(base);
        EXPECT_EQ(bench.Reads(), c.reads) << c.what;
        EXPECT_EQ(bench.Writes(), c.writes) << c.what;
    }
    bench.Mark();
    hw::DioSetBits(base, hw::kSerialIo, 0x08);
    EXPECT_EQ(bench.Accesses(), 4u);
    bench.Mark();
    hw::DioPulseLow(base, hw::kSerialIo, 0x04);
    EXPECT_EQ(bench.Accesses(), 8u);
}

}  // namespace
