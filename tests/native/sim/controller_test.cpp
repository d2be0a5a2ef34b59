// The controller's register window: byte lanes of the DIO data window, registers with
// fixed behaviour, and the adapter reset.
#include <gtest/gtest.h>

#include "sim_bench.h"

namespace {

using sim_test::Bench;

sim::AdapterConfig Revision(uint8_t rev) {
    sim::AdapterConfig a;
    a.revision = rev;
    return a;
}

// Internal registers 0x20-0x27 hold 0x20..0x27, so each read names the byte it reached.
void FillPattern(Bench& b) {
    for (uint16_t a = 0x20; a < 0x28; ++a) {
        b.Write8(a, static_cast<uint8_t>(a));
    }
}

TEST(ControllerDioWindow, EachLaneReachesItsOwnByte) {
    struct Case {
        uint16_t address;
        uint32_t port;
        unsigned width;
        uint32_t expect;
    };
    const Case cases[] = {
        {0x20, 0x0C, 1, 0x20},       {0x21, 0x0D, 1, 0x21},   {0x23, 0x0F, 1, 0x23},
        {0x22, 0x0C, 1, 0x20},  // the library used lane 0 for address 0x22: gets 0x20
        {0x25, 0x0C, 1, 0x24},       {0x22, 0x0E, 2, 0x2322}, {0x24, 0x0C, 4, 0x27262524},
        {0x26, 0x0C, 2, 0x2524},  // word at lane 0 for address 0x26: the low half
        {0x20, 0x0D, 2, 0xFFFF},  // misaligned word: not a register
        {0x20, 0x0E, 4, 0xFFFFFFFF}, {0x20, 0x0F, 2, 0xFFFF},
    };
    Bench b(sim_test::OneAdapter(Revision(0x30)));
    FillPattern(b);
    for (const Case& c : cases) {
        b.Out(0x08, 2, c.address);
        EXPECT_EQ(b.In(c.port, c.width), c.expect)
            << "address " << c.address << " port +" << c.port << " width " << c.width;
    }
}

TEST(ControllerDioWindow, WritesLandInTheLaneTheyUse) {
    Bench b(sim_test::OneAdapter(Revision(0x30)));
    FillPattern(b);
    b.Out(0x08, 2, 0x26);
    b.Out(0x0E, 2, 0xBEEF);  // right lane for 0x26
    b.Out(0x0D, 2, 0x1111);  // misaligned: lost
    b.Out(0x08, 2, 0x21);
    b.Out(0x0C, 1, 0x99);  // wrong lane for 0x21: hits 0x20
    auto* a = b.machine.PciAdapter(0, 5, 0);
    EXPECT_EQ(a->Internal(0x26), 0xEF);
    EXPECT_EQ(a->Internal(0x27), 0xBE);
    EXPECT_EQ(a->Internal(0x20), 0x99);
    EXPECT_EQ(a->Internal(0x21), 0x21);
    EXPECT_EQ(a->Internal(0x24), 0x24);
    EXPECT_EQ(a->Internal(0x25), 0x25);
}

TEST(ControllerRegisters, RevisionIsReadOnlyAndAddressesBeyondTheFileReadZero) {
    Bench b(sim_test::OneAdapter(Revision(0x10)));
    EXPECT_EQ(b.Read8(0x0C), 0x10);
    b.Write8(0x0C, 0x55);
    EXPECT_EQ(b.Read8(0x0C), 0x10);
    b.Write8(0x04, 0x80);
    EXPECT_EQ(b.Read8(0x04), 0x80) << "NetworkConfig keeps what was written";
    b.Write8(0x100, 0x77);
    EXPECT_EQ(b.Read8(0x100), 0x00);
    EXPECT_EQ(b.Read8(0x00), 0x00) << "0x100 must not alias register 0";
}

TEST(ControllerRegisters, SerialIoKeepsBitsNoLineReads) {
    Bench b(sim_test::OneAdapter(Revision(0x30)));
    // EepromData and MgmtData read the lines (both released, idle high): they read 1.
    struct Case {
        uint8_t write, read;
    };
    const Case cases[] = {{0x00, 0x11}, {0x80, 0x91}, {0x08, 0x19},
                          {0x44, 0x55}, {0x30, 0x31},  // EEPROM data driven high
                          {0x20, 0x21},                // EEPROM data driven low
                          {0x03, 0x13},                // management data driven high
                          {0x02, 0x12}};               // management data driven low
    for (const Case& c : cases) {
        b.Serial(c.write);
        EXPECT_EQ(b.Serial(), c.read) << "written " << int(c.write);
    }
}

TEST(ControllerRegisters, MgmtDataIdleLevelIsTheMachines) {
    sim::AdapterConfig a;
    a.mgmtDataIdle = false;
    Bench b(sim_test::OneAdapter(a));
    b.Serial(0x08);
    EXPECT_EQ(b.Serial() & 0x01, 0);
    b.Serial(0x0B);  // driving 1 overrides the idle level
    EXPECT_EQ(b.Serial() & 0x01, 1);
}

TEST(ControllerReset, HostCommandBit15RestoresPowerOnValues) {
    Bench b(sim_test::OneAdapter(Revision(0x30)));
    b.Write8(0x04, 0x80);
    b.Write8(0x30, 0x5A);
    b.Serial(0x8C);
    auto* a = b.machine.PciAdapter(0, 5, 0);
    b.Out(0x00, 4, 0x00000400);  // other command bits reset nothing
    EXPECT_EQ(a->resets(), 0u);
    EXPECT_EQ(a->Internal(0x30), 0x5A);
    b.Out(0x00, 4, 0x00008000);
    EXPECT_EQ(a->resets(), 1u);
    EXPECT_EQ(a->serialIo(), 0x00);
    EXPECT_EQ(b.Read8(0x04), 0x00);
    EXPECT_EQ(b.Read8(0x30), 0x00);
    EXPECT_EQ(b.Read8(0x0C), 0x30);
    EXPECT_TRUE(a->mdio().held()) << "SerialIo 0 holds the PHYs in reset";
}

TEST(ControllerSerialLog, OneEntryPerSerialIoWriteWithTheLineLevels) {
    sim::AdapterConfig a;
    a.mgmtDataIdle = false;
    Bench b(sim_test::OneAdapter(a));
    auto* c = b.machine.PciAdapter(0, 5, 0);
    b.Serial(0x01);  // before logging
    c->SetSerialLog(true);
    b.Write8(0x04, 0x12);  // not SerialIo
    b.Serial(0x5C);        // clock high, EEPROM data latched high but not driven
    b.Serial(0x63);        // EEPROM drives low, management drives high
    b.Out(0x00, 4, 0x8000);
    const auto& log = c->serialLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].written, 0x5C);
    EXPECT_TRUE(log[0].eepromClock);
    EXPECT_TRUE(log[0].eepromData) << "released: the line is high";
    EXPECT_FALSE(log[0].eepromDriveEnable);
    EXPECT_TRUE(log[0].mgmtClock);
    EXPECT_FALSE(log[0].mgmtData) << "nothing drives: the machine's idle level";
    EXPECT_TRUE(log[0].phyResetRelease);
    EXPECT_EQ(log[1].written, 0x63);
    EXPECT_FALSE(log[1].eepromData);
    EXPECT_TRUE(log[1].eepromDriveEnable);
    EXPECT_TRUE(log[1].mgmtData);
    EXPECT_TRUE(log[1].mgmtDriveEnable);
    EXPECT_FALSE(log[1].mgmtIntEnable);
    EXPECT_TRUE(log[2].byReset);
    EXPECT_EQ(log[2].written, 0x00);
    EXPECT_FALSE(log[2].phyResetRelease);
}

TEST(ControllerEisa, IdentifierAndControlPort) {
    sim::MachineConfig c;
    c.eisa.push_back({0, 3, Revision(0x30)});
    Bench b(c, sim_test::kEisa, 0, 0x3000);
    EXPECT_EQ(b.In(0xC80, 4), 0x10D15A1Eu);
    EXPECT_EQ(b.In(0xC80, 1), 0x1Eu);
    EXPECT_EQ(b.In(0xC83, 1), 0x10u);
    b.Out(0xCE8, 1, 0x5A);
    EXPECT_EQ(b.machine.EisaAdapter(0, 3)->eisaControl(), 0x5A);
    EXPECT_EQ(b.Read8(0x0C), 0x30) << "the same register window at the slot's base";
    EXPECT_EQ(b.In(0x400, 1), 0xFFu) << "no register there";
}

}  // namespace
