// The management bus driven cycle by cycle through SerialIo: clause 22 frames as a station
// clocks them, the PHYs' answers edge by edge, and the PHYs' reset input.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "sim_bench.h"

namespace {

constexpr uint8_t kRelease = 0x08;  // PhyResetRelease
constexpr uint8_t kClock = 0x04;
constexpr uint8_t kDrive = 0x02;
constexpr uint8_t kData = 0x01;

sim::PhyConfig Phy(uint8_t address, uint32_t id, uint16_t status = 0x7809,
                   uint16_t control = 0x3100) {
    sim::PhyConfig p;
    p.address = address;
    p.id = id;
    p.status = status;
    p.control = control;
    return p;
}

sim::AdapterConfig WithPhys(std::vector<sim::PhyConfig> phys) {
    sim::AdapterConfig a;
    a.phys = std::move(phys);
    return a;
}

// A station made of SerialIo writes.  A bit is put on the line while the clock is low and
// the clock then rises; every sample is the line just after a rising edge.
class Station {
  public:
    explicit Station(sim_test::Bench& b) : b_(b) { Set(true, std::nullopt); }

    void Set(bool clock, std::optional<bool> bit) {
        uint8_t v = release_ ? kRelease : 0;
        if (clock) {
            v |= kClock;
        }
        if (bit) {
            v |= kDrive | (*bit ? kData : 0);
        }
        b_.Serial(v);
    }
    // One clock cycle; returns the line after the rising edge.
    bool Cycle(std::optional<bool> bit) {
        Set(false, bit);
        Set(true, bit);
        return (b_.Serial() & kData) != 0;
    }
    void Field(unsigned value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            Cycle(((value >> i) & 1) != 0);
        }
    }
    void Preamble(unsigned ones = 32) {
        for (unsigned i = 0; i < ones; ++i) {
            Cycle(std::nullopt);  // the line's idle level
        }
    }
    // Preamble through the register address; the last bit is sampled at edge R.
    void Header(unsigned op, unsigned phy, unsigned reg, unsigned preamble = 32) {
        Preamble(preamble);
        Field(0b01, 2);
        Field(op, 2);
        Field(phy, 5);
        Field(reg, 5);
    }
    // A read frame: the line after edges R+1 .. R+18.
    std::vector<bool> Read(unsigned phy, unsigned reg, unsigned preamble = 32) {
        Header(0b10, phy, reg, preamble);
        std::vector<bool> line;
        for (int i = 0; i < 18; ++i) {
            line.push_back(Cycle(std::nullopt));
        }
        Cycle(std::nullopt);  // idle
        return line;
    }
    void Write(unsigned phy, unsigned reg, uint16_t value, unsigned turnaround = 0b10) {
        Header(0b01, phy, reg);
        Field(turnaround, 2);
        Field(value, 16);
        Cycle(std::nullopt);
    }

    bool release_ = true;

  private:
    sim_test::Bench& b_;
};

// The line a PHY answering `value` puts on the bus after edges R+1 .. R+18.
std::vector<bool> Answer(uint16_t value) {
    std::vector<bool> line{false};
    for (int i = 15; i >= 0; --i) {
        line.push_back(((value >> i) & 1) != 0);
    }
    line.push_back(true);  // released at R+18
    return line;
}
const std::vector<bool> kSilent(18, true);

struct Rig {
    explicit Rig(sim::AdapterConfig a) : bench(sim_test::OneAdapter(a)), s(bench) {}
    sim_test::Bench bench;
    Station s;
    sim::Controller* adapter() { return bench.machine.PciAdapter(0, 5, 0); }
};

TEST(Mdio, ReadIsAnsweredEdgeByEdge) {
    Rig r(WithPhys({Phy(1, 0x40005013), Phy(7, 0x20005C01)}));
    struct Case {
        unsigned phy, reg;
        std::vector<bool> line;
    };
    const Case cases[] = {
        {1, 0, Answer(0x3100)},    {1, 1, Answer(0x7809)}, {1, 2, Answer(0x4000)},
        {1, 3, Answer(0x5013)},    {7, 3, Answer(0x5C01)}, {1, 9, Answer(0x0000)},
        {2, 1, kSilent},            // nobody at address 2
        {0x21, 1, Answer(0x7809)},  // only five address bits go on the wire
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.s.Read(c.phy, c.reg), c.line) << "phy " << c.phy << " reg " << c.reg;
    }
}

TEST(Mdio, DataBitsLeaveTheLineOnlyAtRisingEdges) {
    Rig r(WithPhys({Phy(1, 0x40005013)}));
    r.s.Header(0b10, 1, 1);  // status 0x7809: bit 15 is 0, bit 14 is 1
    r.s.Set(false, std::nullopt);
    EXPECT_TRUE(r.bench.Serial() & kData) << "still released between R and R+1";
    r.s.Set(true, std::nullopt);
    EXPECT_FALSE(r.bench.Serial() & kData) << "turnaround zero from R+1";
    r.s.Cycle(std::nullopt);  // R+2: bit 15 = 0
    r.s.Set(false, std::nullopt);
    EXPECT_FALSE(r.bench.Serial() & kData) << "bit 15 held through the low phase";
    r.s.Set(true, std::nullopt);
    EXPECT_TRUE(r.bench.Serial() & kData) << "bit 14 from R+3";
}

TEST(Mdio, PreambleShorterThan32OnesIsIgnored) {
    struct Case {
        unsigned ones;
        bool answered;
    };
    const Case cases[] = {{0, false}, {31, false}, {32, true}, {40, true}};
    for (const Case& c : cases) {
        Rig r(WithPhys({Phy(1, 0x40005013)}));
        // A zero ends any earlier run of ones.
        r.s.Cycle(false);
        EXPECT_EQ(r.s.Read(1, 1, c.ones) == Answer(0x7809), c.answered) << c.ones << " ones";
    }
}

TEST(Mdio, OnlyStartBits01BeginAFrame) {
    for (unsigned start : {0b00u, 0b10u, 0b11u, 0b01u}) {
        Rig r(WithPhys({Phy(1, 0x40005013)}));
        r.s.Cycle(false);
        r.s.Preamble();
        r.s.Field(start, 2);
        r.s.Field(0b10, 2);
        r.s.Field(1, 5);
        r.s.Field(1, 5);
        std::vector<bool> line;
        for (int i = 0; i < 18; ++i) {
            line.push_back(r.s.Cycle(std::nullopt));
        }
        EXPECT_EQ(line, start == 0b01 ? Answer(0x7809) : kSilent) << "start " << start;
        EXPECT_EQ(r.adapter()->mdio().readFrames(), start == 0b01 ? 1u : 0u) << start;
    }
}

TEST(Mdio, LowIdleLevelGivesNoPreamble) {
    sim::AdapterConfig a = WithPhys({Phy(1, 0x40005013)});
    a.mgmtDataIdle = false;
    Rig r(a);
    EXPECT_EQ(r.s.Read(1, 1), std::vector<bool>(18, false)) << "nobody answers, line stays low";
}

TEST(Mdio, WriteCommitsWithTurnaroundOneZeroOnly) {
    Rig r(WithPhys({Phy(3, 0x40005013)}));
    r.s.Write(3, 4, 0x01E1);
    EXPECT_EQ(r.adapter()->phy(3)->Read(4), 0x01E1);
    r.s.Write(3, 4, 0x0021, 0b00);  // bad turnaround
    r.s.Write(3, 4, 0x0021, 0b11);
    EXPECT_EQ(r.adapter()->phy(3)->Read(4), 0x01E1);
    r.s.Write(3, 1, 0x0000);  // status is read-only
    EXPECT_EQ(r.s.Read(3, 1), Answer(0x7809));
    r.s.Write(4, 4, 0x1234);  // another address
    EXPECT_EQ(r.adapter()->phy(3)->Read(4), 0x01E1);
}

TEST(Mdio, OtherOpcodesAreIgnored) {
    Rig r(WithPhys({Phy(1, 0x40005013)}));
    for (unsigned op : {0b00u, 0b11u}) {
        r.s.Header(op, 1, 1);
        std::vector<bool> line;
        for (int i = 0; i < 18; ++i) {
            line.push_back(r.s.Cycle(std::nullopt));
        }
        EXPECT_EQ(line, kSilent) << "opcode " << op;
    }
    // Nor is a frame with one of them, shaped as a write, taken for a write.
    for (unsigned op : {0b00u, 0b11u}) {
        r.s.Header(op, 1, 4);
        r.s.Field(0b10, 2);
        r.s.Field(0x1234, 16);
        r.s.Cycle(std::nullopt);
        EXPECT_EQ(r.adapter()->phy(1)->Read(4), 0x0000) << "opcode " << op;
    }
    EXPECT_EQ(r.adapter()->mdio().readFrames(), 0u);
    EXPECT_EQ(r.adapter()->mdio().writeFrames(), 0u);
}

// IEEE 802.3 22.2.4.1.1: the reset sets control to its default, whatever was written with
// bit 15 and whatever control held before.
TEST(Mdio, ControlBit15ResetsThePhyToItsConfiguredControl) {
    struct Case {
        uint16_t configured, written;
    };
    for (const Case& c : {Case{0x3100, 0xCC00}, Case{0x1000, 0xCC00}, Case{0x0000, 0xFFFF},
                          Case{0x3100, 0x8000}, Case{0xB100, 0xCC00}}) {
        Rig r(WithPhys({Phy(1, 0x40005013, 0x7809, c.configured)}));
        r.s.Write(1, 4, 0x05E1);
        r.s.Write(1, 0, 0x1100);
        EXPECT_EQ(r.s.Read(1, 0), Answer(0x1100));
        r.s.Write(1, 0, c.written);
        const uint16_t control = c.configured & 0x7FFF;
        for (uint32_t frame = 0; frame < sim::kDefaultResetFrames; ++frame) {
            EXPECT_EQ(r.s.Read(1, 0), Answer(control | 0x8000))
                << "bit 15 reads 1 in frame " << frame << ", written " << c.written;
        }
        EXPECT_EQ(r.s.Read(1, 0), Answer(control))
            << "bit 15 reads back clear, the bits written with it lost: " << c.written;
        EXPECT_EQ(r.s.Read(1, 4), Answer(0x0000)) << "the reset restored the other registers";
    }
}

TEST(Mdio, PhysHeldInResetWhilePhyResetReleaseIsClear) {
    Rig r(WithPhys({Phy(1, 0x40005013)}));
    r.s.Write(1, 4, 0x05E1);
    r.s.release_ = false;
    EXPECT_EQ(r.s.Read(1, 1), kSilent);
    r.s.Write(1, 4, 0x1111);  // not decoded while held
    r.s.release_ = true;
    EXPECT_EQ(r.s.Read(1, 4), Answer(0x0000)) << "back at defaults, the held write lost";
    EXPECT_EQ(r.s.Read(1, 0), Answer(0x3100));
}

TEST(Mdio, ResetInTheMiddleOfAnAnswerReleasesTheLine) {
    Rig r(WithPhys({Phy(1, 0x40005013)}));
    r.s.Header(0b10, 1, 0);
    r.s.Cycle(std::nullopt);  // R+1: driving the turnaround zero
    ASSERT_FALSE(r.bench.Serial() & kData);
    r.bench.Out(0x00, 4, 0x8000);  // adapter reset: SerialIo 0
    EXPECT_TRUE(r.bench.Serial() & kData);
}

TEST(Mdio, FaultsSilentAfterReadsAndNoTurnaround) {
    sim::PhyConfig tired = Phy(1, 0x40005013);
    tired.silentAfterReads = 2;
    sim::PhyConfig late = Phy(2, 0x40005013);
    late.noTurnaround = true;
    Rig r(WithPhys({tired, late}));
    EXPECT_EQ(r.s.Read(1, 1), Answer(0x7809));
    EXPECT_EQ(r.s.Read(1, 2), Answer(0x4000));
    EXPECT_EQ(r.s.Read(1, 1), kSilent);
    std::vector<bool> noZero = Answer(0x7809);
    noZero[0] = true;
    EXPECT_EQ(r.s.Read(2, 1), noZero);
}

}  // namespace

// The bus's record of a read says who drove what: the turnaround's zero and the data
// (answered), or the data bits alone (a PHY that never drives the turnaround).
TEST(Mdio, ReadRecordsTellDataDrivenWithoutTheTurnaround) {
    sim::PhyConfig tired = Phy(1, 0x40005013);
    tired.silentAfterReads = 1;
    sim::PhyConfig late = Phy(2, 0x40005013);
    late.noTurnaround = true;
    sim::PhyConfig lateAtZero = Phy(0, 0x40005013);
    lateAtZero.noTurnaround = true;
    sim::PhyConfig everywhere = Phy(3, 0x20005C01);
    everywhere.broadcast = true;  // drives the turnaround of a read of address 0 too
    Rig r(WithPhys({tired, late, lateAtZero, everywhere}));
    struct Case {
        unsigned phy;
        bool answered, dataWithoutTurnaround;
    } const cases[] = {
        {1, true, false},   // answers its first read
        {1, false, false},  // then drives nothing
        {2, false, true},   // the data bits only
        {4, false, false},  // nobody there
        {0, true, false},   // one of the two drives the turnaround
        {3, true, false},
    };
    for (const Case& c : cases) {
        const size_t before = r.adapter()->observations().mdio.size();
        r.s.Read(c.phy, 1);
        const std::vector<sim::MdioFrame>& f = r.adapter()->observations().mdio;
        ASSERT_EQ(f.size(), before + 1) << "phy " << c.phy;
        EXPECT_EQ(f.back().answered, c.answered) << "phy " << c.phy;
        EXPECT_EQ(f.back().dataWithoutTurnaround, c.dataWithoutTurnaround) << "phy " << c.phy;
    }
}
