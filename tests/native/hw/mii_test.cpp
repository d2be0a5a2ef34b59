// MII management frames, bit by bit as they appear on the management lines, against
// simulated clause 22 PHYs.
#include "hw/mii.h"

#include <gtest/gtest.h>

#include "hw/dio.h"
#include "tests/native/hw/hw_fixture.h"

namespace {

using hw_test::Bench;
using hw_test::Bits;

// A frame after its 32 undriven preamble cycles, fields separated by spaces.
std::string Frame(const char* fields) {
    std::string frame(32, 'z');
    frame.append(hw_test::Strip(fields));
    return frame;
}

class Mii : public ::testing::Test {
  protected:
    Bench bench{hw_test::Adapter(
        hw_test::StandardImage(),
        {hw_test::Phy(5, 0x4000501A), hw_test::Phy(9, 0xFFFFFFFF), hw_test::Phy(12, 0x00000000)})};
    uint32_t base = bench.ioBase;

    // The PHYs are held in reset until the controller releases them.
    void SetUp() override { hw::DioSetBits(base, hw::kSerialIo, hw_test::kPhyResetRelease); }
};

TEST_F(Mii, ReadFrameBitByBit) {
    bench.Mark();
    uint16_t value = 0;
    EXPECT_EQ(hw::MiiRead(base, 5, 2, &value), hw::kOk);
    EXPECT_EQ(value, 0x4000);

    const hw_test::MiiBus bus = hw_test::MiiBusTrace(bench.serial);
    // Preamble undriven, start 01, opcode 10, PHY 00101, register 00010, then the line
    // released for turnaround, the sixteen data bits and the idle cycle.
    EXPECT_EQ(bus.driven, Frame("0110 00101 00010 zz zzzzzzzzzzzzzzzz z"));
    EXPECT_EQ(bus.driven.size(), 65u);
    // The second turnaround bit (driven low by the PHY), then bits 15..0 of register 2.
    EXPECT_EQ(bus.samples, Bits(0x4000, 17)) << "a leading 0, then the value";
    EXPECT_EQ(bus.sampledWithClockLow, 0);
    for (int k = 0; k < 17; ++k) {
        EXPECT_EQ(bus.sampleEdges[k], 47 + k) << "sample " << k << " follows rising edge 47+k";
    }
}

TEST_F(Mii, DataValuesComeBackWhole) {
    struct Case {
        uint16_t phy, reg, expected;
    };
    // Register 3 keeps the identifier's revision bits: this read is not PHY discovery.
    for (const Case& c : {Case{5, 3, 0x501A}, Case{9, 2, 0xFFFF}, Case{9, 3, 0xFFFF},
                          Case{12, 2, 0x0000}, Case{5, 1, hw_test::kStatusExtended}}) {
        uint16_t value = 0x5555;
        EXPECT_EQ(hw::MiiRead(base, c.phy, c.reg, &value), hw::kOk) << c.phy << "/" << c.reg;
        EXPECT_EQ(value, c.expected) << c.phy << "/" << c.reg;
    }
}

TEST_F(Mii, UnansweredReadRunsTheFullFrameAndStoresZero) {
    bench.Mark();
    uint16_t value = 0xBEEF;
    EXPECT_EQ(hw::MiiRead(base, 6, 1, &value), hw::kMiiNoAnswer);
    EXPECT_EQ(value, 0);
    const hw_test::MiiBus bus = hw_test::MiiBusTrace(bench.serial);
    EXPECT_EQ(bus.driven, Frame("0110 00110 00001 zz zzzzzzzzzzzzzzzz z"));
    EXPECT_EQ(bus.driven.size(), 65u) << "65 clock cycles";
    EXPECT_EQ(bus.samples, "1") << "only the turnaround is sampled";
}

TEST_F(Mii, PhyThatNeverDrivesTheTurnaroundIsNoAnswer) {
    sim::PhyConfig phy = hw_test::Phy(3, 0x40005010);
    phy.noTurnaround = true;
    Bench faulty(hw_test::Adapter(hw_test::StandardImage(), {phy}));
    hw::DioSetBits(faulty.ioBase, hw::kSerialIo, hw_test::kPhyResetRelease);
    uint16_t value = 0x1111;
    EXPECT_EQ(hw::MiiRead(faulty.ioBase, 3, 2, &value), hw::kMiiNoAnswer);
    EXPECT_EQ(value, 0);
}

TEST_F(Mii, WriteFrameBitByBitReachesThePhy) {
    bench.Mark();
    // The advertisement register keeps every bit of this value (bit 14 is reserved).
    EXPECT_EQ(hw::MiiWrite(base, 5, 4, 0x1234), hw::kOk);
    const hw_test::MiiBus bus = hw_test::MiiBusTrace(bench.serial);
    EXPECT_EQ(bus.driven, Frame("0101 00101 00100 10 0001001000110100 z"));
    EXPECT_EQ(bus.samples, "") << "a write never samples the line";

    const auto* controller = bench.machine->PciAdapter(0, 4, 0);
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->phy(5), nullptr);
    EXPECT_EQ(controller->phy(5)->Read(4), 0x1234);
    uint16_t value = 0;
    EXPECT_EQ(hw::MiiRead(base, 5, 4, &value), hw::kOk);
    EXPECT_EQ(value, 0x1234);

    EXPECT_EQ(hw::MiiWrite(base, 17, 0, 0x1234), hw::kOk) << "nobody hears it, nobody says";
}

TEST_F(Mii, OnlyTheLowFiveBitsOfAddressAndRegisterAreSent) {
    bench.Mark();
    uint16_t value = 0;
    EXPECT_EQ(hw::MiiRead(base, 0x25, 0x22, &value), hw::kOk) << "PHY 5, register 2";
    EXPECT_EQ(value, 0x4000);
    EXPECT_EQ(hw_test::MiiBusTrace(bench.serial).driven.substr(36, 10),
              "00101"
              "00010");

    bench.Mark();
    hw::MiiWrite(base, 0xFFE5, 0x3F, 0);
    EXPECT_EQ(hw_test::MiiBusTrace(bench.serial).driven.substr(36, 10),
              "00101"
              "11111");
}

TEST_F(Mii, FramesEndWithInterruptsOnLineReleasedClockHighAndNothingElseTouched) {
    struct Case {
        const char* what;
        bool answered;
        void (*run)(uint32_t base, uint16_t phy);
    };
    const Case cases[] = {
        {"answered read", true,
         [](uint32_t b, uint16_t p) {
             uint16_t v;
             hw::MiiRead(b, p, 1, &v);
         }},
        {"unanswered read", false,
         [](uint32_t b, uint16_t p) {
             uint16_t v;
             hw::MiiRead(b, p, 1, &v);
         }},
        {"write", true, [](uint32_t b, uint16_t p) { hw::MiiWrite(b, p, 0, 0x0100); }},
    };
    const auto* controller = bench.machine->PciAdapter(0, 4, 0);
    ASSERT_NE(controller, nullptr);
    // EEPROM lines and the PHY reset line set, management interrupt enable clear.
    const uint8_t other = hw_test::kPhyResetRelease | hw_test::kEepromDriveEnable;
    for (const Case& c : cases) {
        hw::DioWrite8(base, hw::kSerialIo, other);
        bench.Mark();
        c.run(base, c.answered ? 5 : 7);
        // The two data bits read their lines, so the latches compared leave them out.
        const uint8_t latches = static_cast<uint8_t>(~(hw_test::kMgmtData | hw_test::kEepromData));
        EXPECT_EQ(controller->serialIo() & latches,
                  (other | hw_test::kMgmtIntEnable | hw_test::kMgmtClock) & latches)
            << c.what;
        for (const hw_test::SerialAccess& a : bench.serial) {
            if (a.write) {
                EXPECT_EQ(a.value & 0x78, other) << c.what << ": no other line moves";
            }
        }
        // Interrupts go off at the start of the frame and stay off until its end.
        ASSERT_GE(bench.serial.size(), 2u);
        EXPECT_FALSE(bench.serial[1].value & hw_test::kMgmtIntEnable) << c.what;
    }
}

TEST_F(Mii, AccessCounts) {
    // Per frame: 65 cycles of two read-modify-writes (8 accesses, 2 reads), one more
    // read-modify-write per bit sent (4 accesses, 1 read), one test per sample (2, 1 read),
    // and the four line changes around the preamble, the turnaround release, and (write)
    // the release before idle, with interrupts back on.
    //
    // Read, answered: RMW = 2 (int off, release) + 64 (preamble) + 2 (clock low, drive)
    //   + 14 bits x 3 (set/clear + cycle) + 1 + 2 (turnaround release and cycle)
    //   + 2 (cycle after the turnaround sample) + 16 x 2 (data cycles) + 2 (idle) + 1 (int on)
    //   = 150 RMW; tests = 1 + 16 = 17.  Accesses 150 x 4 + 17 x 2 = 634; reads 150 + 17 = 167.
    // Read, unanswered: the same 150 RMW, 1 test: 602 accesses, 151 reads.
    // Write: RMW = 2 + 64 + 2 + (4 + 5 + 5 + 2 + 16) x 3 + 1 + 2 + 1 = 168, no test:
    //   672 accesses, 168 reads.
    struct Case {
        const char* what;
        void (*run)(uint32_t base);
        uint64_t accesses, reads;
    };
    const Case cases[] = {
        {"answered read",
         [](uint32_t b) {
             uint16_t v;
             hw::MiiRead(b, 5, 2, &v);
         },
         634, 167},
        {"unanswered read",
         [](uint32_t b) {
             uint16_t v;
             hw::MiiRead(b, 6, 2, &v);
         },
         602, 151},
        {"write", [](uint32_t b) { hw::MiiWrite(b, 5, 0, 0xFFFF); }, 672, 168},
        {"write nobody hears", [](uint32_t b) { hw::MiiWrite(b, 6, 0, 0); }, 672, 168},
    };
    for (const Case& c : cases) {
        bench.Mark();
        c.run(base);
        EXPECT_EQ(bench.Accesses(), c.accesses) << c.what;
        EXPECT_EQ(bench.Reads(), c.reads) << c.what;
    }
}

}  // namespace
