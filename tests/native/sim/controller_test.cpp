// The controller's register window: byte lanes of the DIO data window, registers with
// fixed behaviour, the adapter reset, the probe on its lines, and SerialIo, whose writes
// reach both serial buses and whose reads take the data lines.
#include "sim/controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "line_rig.h"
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

// A probe is told of every access the controller decodes, and of which ones use SerialIo.
class CountingProbe : public sim::LineProbe {
  public:
    void Accessed(const sim::SerialLines&, const sim::SerialLines&, const sim::SerialLines&,
                  sim::SerialIoUse use) override {
        uses.push_back(use);
    }
    std::vector<sim::SerialIoUse> uses;
};

TEST(ControllerProbe, HearsEveryAccessAndItsUseOfSerialIo) {
    using Use = sim::SerialIoUse;
    sim_test::Bench b(sim_test::OneAdapter(sim::AdapterConfig{}));
    b.Serial(0x08);
    CountingProbe probe;
    b.machine.PciAdapter(0, 5, 0)->SetProbe(&probe);
    b.Out(0x08, 2, 0x0001);
    b.In(0x0D, 1);  // SerialIo's lane
    b.Out(0x0D, 1, 0x08);
    b.In(0x0C, 1);  // another register's lane
    b.Out(0x0C, 1, 0x00);
    EXPECT_EQ(probe.uses,
              (std::vector<Use>{Use::None, Use::Read, Use::Write, Use::None, Use::None}));
    b.machine.PciAdapter(0, 5, 0)->SetProbe(nullptr);
}

// While the device owns its data line and the controller drives it anyway, every SerialIo
// write is a breach, also one that moves only the other bus's bits or none at all.
TEST(ControllerSerialIo, OwnershipIsCheckedOnEveryWriteWhateverItMoves) {
    using namespace line_rig;
    struct Case {
        const char* what;
        uint8_t keep;  // the bits of the owned bus, held through the writes
        uint8_t other[3];
    };
    // The EEPROM owns the acknowledge clock; the PHY owns the read frame's answer.
    const uint8_t eepromOwned = kClock | kDrive | kData | kRelease;
    const uint8_t mgmtOwned = kRelease | kMdioDrive | kMdio;
    const Case cases[] = {
        {"EEPROM owns, management clock moves", eepromOwned, {kMdc, 0, kMdc}},
        {"EEPROM owns, nothing moves", eepromOwned, {0, 0, 0}},
        {"EEPROM owns, interrupt enable moves", eepromOwned, {0x80, 0, 0x80}},
        {"PHY owns, EEPROM clock moves", mgmtOwned, {kClock, 0, kClock}},
        {"PHY owns, nothing moves", mgmtOwned, {0, 0, 0}},
        {"PHY owns, interrupt enable moves", mgmtOwned, {0x80, 0, 0x80}},
    };
    for (const Case& c : cases) {
        sim::AdapterConfig a = WithEeprom(0);
        a.phys = {Phy(1, 0x7809)};
        Rig rig(a);
        const bool eeprom = c.keep == eepromOwned;
        if (eeprom) {
            rig.Start();
            rig.Bits(0xA0);            // acknowledged: the ninth clock is the EEPROM's
            rig.bench.Serial(c.keep);  // the clock rises while the controller drives
        } else {
            rig.Mgmt(false, std::nullopt);
            rig.Header(0b10, 1, 1);
            rig.Cycle(std::nullopt);   // the turnaround's first bit: the PHY answers next
            rig.bench.Serial(c.keep);  // the station drives in the PHY's bit
        }
        const sim::Controller& ctl = *rig.adapter();
        auto breaches = [&] {
            return eeprom ? ctl.eepromViolations().drivenWhileTargetOwns
                          : ctl.mgmtViolations().drivenWhilePhyOwns;
        };
        const uint64_t before = breaches();
        EXPECT_EQ(before, 1u) << c.what;
        for (uint8_t other : c.other) {
            rig.bench.Serial(static_cast<uint8_t>(c.keep | other));
        }
        EXPECT_EQ(breaches() - before, 3u) << c.what;
    }
}

// One write that moves both buses' clocks: each decoder takes its own edge.
TEST(ControllerSerialIo, AWriteMovingBothBusesReachesBoth) {
    using namespace line_rig;
    sim::AdapterConfig a = WithEeprom(0);
    a.phys = {Phy(1, 0x7809)};
    Rig rig(a);
    // A management read frame whose every MDC edge also moves the EEPROM clock, the EEPROM
    // data line released (no start, no stop: the EEPROM bus stays idle).
    auto both = [&](bool clock, std::optional<bool> bit) {
        uint8_t v = kRelease | (clock ? kMdc | kClock : 0);
        if (bit) {
            v |= kMdioDrive | (*bit ? kMdio : 0);
        }
        rig.bench.Serial(v);
    };
    auto cycle = [&](std::optional<bool> bit) {
        both(false, bit);
        both(true, bit);
        return (rig.bench.Serial() & kMdio) != 0;
    };
    auto field = [&](unsigned value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            cycle(((value >> i) & 1) != 0);
        }
    };
    for (int i = 0; i < 32; ++i) {
        cycle(std::nullopt);
    }
    field(0b01, 2);
    field(0b10, 2);
    field(1, 5);
    field(1, 5);  // status
    cycle(std::nullopt);
    unsigned v = 0;
    for (int i = 0; i < 16; ++i) {
        v = (v << 1) | (cycle(std::nullopt) ? 1 : 0);
    }
    EXPECT_EQ(v, 0x7809u);
    EXPECT_EQ(rig.adapter()->mdio().readFrames(), 1u);
    EXPECT_TRUE(rig.adapter()->observations().eeprom.empty());
    // The EEPROM bus saw its clock: a random read right after works.
    rig.RandomRead(0x10);
    ASSERT_FALSE(rig.adapter()->observations().eeprom.empty());
}

// SerialIo reads its two data bits from the lines: a read must find, after any mix of
// writes, edges, frames, EEPROM output on its way and resets, exactly the level a probe on
// the board sees.
uint8_t Expected(const sim::Controller& c) {
    const sim::SerialLines l = c.lines();
    return static_cast<uint8_t>((c.serialIo() & ~0x11) | (l.eepromData.Wire() ? 0x10 : 0) |
                                (l.mgmtData.Wire() ? 0x01 : 0));
}

struct ReadBackCase {
    const char* name;
    sim::AdapterConfig adapter;
};

sim::AdapterConfig Tweak(sim::AdapterConfig a, bool idleLow, bool noTurnaround) {
    a.mgmtDataIdle = !idleLow;
    for (sim::PhyConfig& p : a.phys) {
        p.noTurnaround = noTurnaround;
    }
    return a;
}

sim::AdapterConfig Both(uint32_t delay) {
    sim::AdapterConfig a = line_rig::WithEeprom(delay);
    a.phys = {line_rig::Phy(1, 0x7809), line_rig::Phy(3, 0x0000)};
    return a;
}

// Told of every access: the register as a read would find it, against the lines after it.
class ReadBackProbe : public sim::LineProbe {
  public:
    explicit ReadBackProbe(const sim::Controller& c) : c_(c) {}
    void Accessed(const sim::SerialLines&, const sim::SerialLines&, const sim::SerialLines& after,
                  sim::SerialIoUse) override {
        ++accesses;
        const uint8_t levels = static_cast<uint8_t>((after.eepromData.Wire() ? 0x10 : 0) |
                                                    (after.mgmtData.Wire() ? 0x01 : 0));
        if ((c_.Internal(sim::reg::kSerialIo) & 0x11) != levels && firstWrong == 0) {
            firstWrong = accesses;
        }
    }
    uint64_t accesses = 0;
    uint64_t firstWrong = 0;  // 0: none

  private:
    const sim::Controller& c_;
};

TEST(ControllerSerialIo, DataBitsReadTheLinesThroughEveryKindOfWrite) {
    const ReadBackCase cases[] = {
        {"EEPROM of the default tAA, two PHYs", Both(sim::kDefaultEepromOutputDelay)},
        {"output at once", Both(0)},
        {"output after two accesses", Both(2)},
        {"management line idle low", Tweak(Both(3), true, false)},
        {"PHYs that never drive the turnaround", Tweak(Both(3), false, true)},
        {"no EEPROM, no PHY", sim::AdapterConfig{}},
    };
    // Checked after each step through the ports, and after every single access by a probe.
    for (const ReadBackCase& c : cases) {
        for (const bool probed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (probed ? ", probed" : ""));
            line_rig::Rig rig(c.adapter);
            sim::Controller& a = *rig.adapter();
            ReadBackProbe probe(a);
            if (probed) {
                a.SetProbe(&probe);
            }
            uint64_t writes = 0, firstWrong = 0;  // after every write the rig makes, no access
            rig.afterWrite = [&] {
                ++writes;
                if (a.Internal(sim::reg::kSerialIo) != Expected(a) && firstWrong == 0) {
                    firstWrong = writes;
                }
            };
            int checked = 0;
            auto check = [&](const std::string& step) {
                ASSERT_EQ(a.Internal(sim::reg::kSerialIo), Expected(a)) << step;
                const uint8_t read = rig.bench.Serial();  // two accesses: the output may come now
                ASSERT_EQ(read, Expected(a)) << step << ", read through the ports";
                ++checked;
            };
            uint32_t seed = 12345;
            auto next = [&seed] {
                seed = seed * 1103515245u + 12345u;
                return seed >> 16;
            };
            check("power-on");
            for (int step = 0; step < 400; ++step) {
                const std::string at = "step " + std::to_string(step);
                switch (next() % 7) {
                    case 0:  // any value: both buses at once, the PHY reset input, conditions
                        rig.Put(static_cast<uint8_t>(next()));
                        break;
                    case 1:
                        rig.RandomRead(static_cast<uint8_t>(next()));
                        break;
                    case 2:
                        rig.MiiRead(next() % 4, next() % 4);
                        break;
                    case 3:
                        rig.MiiWrite(next() % 4, 0, static_cast<uint16_t>(next() & 0x7FFF));
                        break;
                    case 4:  // a byte sent by hand, stopping at any bit
                        rig.Start();
                        for (unsigned bits = next() % 9; bits > 0; --bits) {
                            rig.Bit((next() & 1) != 0);
                            check(at + ", inside a byte");
                        }
                        break;
                    case 5:
                        rig.bench.Out(0x00, 4, 0x00008000);  // adapter reset
                        break;
                    default:
                        for (unsigned i = next() % 12; i > 0; --i) {  // accesses elsewhere
                            rig.bench.Out(0x08, 2, 0x0020);
                        }
                        break;
                }
                check(at);
            }
            EXPECT_GT(checked, 400);
            a.SetProbe(nullptr);
            EXPECT_EQ(firstWrong, 0u) << "of " << writes << " writes";
            EXPECT_EQ(probe.firstWrong, 0u) << "of " << probe.accesses << " accesses";
            EXPECT_EQ(probe.accesses > 0, probed);
        }
    }
}

}  // namespace
