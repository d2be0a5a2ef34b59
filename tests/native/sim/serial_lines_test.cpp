// The serial buses as strict as the real parts: the EEPROM's late output, a PHY reset that
// lasts frames, PHYs answering the broadcast address, and the count of every breach of the
// line discipline, driven write by write through SerialIo.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "sim_bench.h"

namespace {

// EEPROM lines.
constexpr uint8_t kClock = 0x40;
constexpr uint8_t kDrive = 0x20;
constexpr uint8_t kData = 0x10;
// Management lines.
constexpr uint8_t kRelease = 0x08;
constexpr uint8_t kMdc = 0x04;
constexpr uint8_t kMdioDrive = 0x02;
constexpr uint8_t kMdio = 0x01;

struct Rig {
    explicit Rig(sim::AdapterConfig a) : bench(sim_test::OneAdapter(a)) {}
    sim_test::Bench bench;
    sim::Controller* adapter() { return bench.machine.PciAdapter(0, 5, 0); }

    // EEPROM bus: every write sets all three lines (two port accesses); a read of the line
    // is two more.
    void Lines(bool clock, bool drive, bool data) {
        bench.Serial(
            static_cast<uint8_t>((clock ? kClock : 0) | (drive ? kDrive : 0) | (data ? kData : 0)));
    }
    bool Line() { return (bench.Serial() & kData) != 0; }
    void Start() {
        Lines(false, true, true);
        Lines(true, true, true);
        Lines(true, true, false);
        Lines(false, true, false);
    }
    void Stop() {
        Lines(false, true, false);
        Lines(true, true, false);
        Lines(true, true, true);
    }
    void Bit(bool bit) {
        Lines(false, true, bit);
        Lines(true, true, bit);
        Lines(false, true, bit);
    }
    void Bits(uint8_t byte) {
        for (int i = 7; i >= 0; --i) {
            Bit((byte >> i) & 1);
        }
    }
    // Eight bits, the line released in the low phase, the ninth clock: true if acknowledged.
    bool Send(uint8_t byte) {
        Bits(byte);
        Lines(false, false, true);
        Lines(true, false, true);
        bool ack = !Line();
        Lines(false, false, true);
        return ack;
    }
    uint8_t Receive() {
        uint8_t v = 0;
        for (int i = 0; i < 8; ++i) {
            Lines(true, false, true);
            v = static_cast<uint8_t>((v << 1) | (Line() ? 1 : 0));
            Lines(false, false, true);
        }
        Lines(true, false, true);  // no acknowledge
        Lines(false, false, true);
        return v;
    }
    void RandomRead(uint8_t offset) {
        Start();
        Send(0xA0);
        Send(offset);
        Start();
        Send(0xA1);
        Receive();
        Stop();
    }

    // Management bus, PHYs released from reset: a bit is set while MDC is low, then MDC
    // rises.
    void Mgmt(bool clock, std::optional<bool> bit) {
        uint8_t v = kRelease | (clock ? kMdc : 0);
        if (bit) {
            v |= kMdioDrive | (*bit ? kMdio : 0);
        }
        bench.Serial(v);
    }
    bool Cycle(std::optional<bool> bit) {
        Mgmt(false, bit);
        Mgmt(true, bit);
        return (bench.Serial() & kMdio) != 0;
    }
    void Field(unsigned value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            Cycle(((value >> i) & 1) != 0);
        }
    }
    void Header(unsigned op, unsigned phy, unsigned reg) {
        for (int i = 0; i < 32; ++i) {
            Cycle(std::nullopt);
        }
        Field(0b01, 2);
        Field(op, 2);
        Field(phy, 5);
        Field(reg, 5);
    }
    // A read frame: the sixteen data bits sampled, or -1 when no PHY drove the turnaround.
    int MiiRead(unsigned phy, unsigned reg) {
        Header(0b10, phy, reg);
        Cycle(std::nullopt);
        const bool turnaround = (bench.Serial() & kMdio) == 0;
        unsigned v = 0;
        for (int i = 0; i < 16; ++i) {
            v = (v << 1) | (Cycle(std::nullopt) ? 1 : 0);
        }
        Cycle(std::nullopt);
        Cycle(std::nullopt);
        return turnaround ? static_cast<int>(v) : -1;
    }
    void MiiWrite(unsigned phy, unsigned reg, uint16_t value) {
        Header(0b01, phy, reg);
        Field(0b10, 2);
        Field(value, 16);
        Cycle(std::nullopt);
    }
};

std::array<uint8_t, 256> Image() {
    std::array<uint8_t, 256> m{};
    for (unsigned i = 0; i < 256; ++i) {
        m[i] = static_cast<uint8_t>(i ^ 0x80);  // byte 0 is 0x80: its first bit is a 1
    }
    return m;
}

sim::AdapterConfig WithEeprom(uint32_t delay) {
    sim::AdapterConfig a;
    a.eeprom = Image();
    a.eepromOutputDelay = delay;
    return a;
}

sim::PhyConfig Phy(uint8_t address, uint16_t status, bool broadcast = false,
                   uint32_t resetFrames = sim::kDefaultResetFrames) {
    sim::PhyConfig p;
    p.address = address;
    p.id = 0x40005013;
    p.status = status;
    p.control = 0x3100;
    p.broadcast = broadcast;
    p.resetFrames = resetFrames;
    return p;
}

sim::AdapterConfig WithPhys(std::vector<sim::PhyConfig> phys) {
    sim::AdapterConfig a;
    a.phys = std::move(phys);
    return a;
}

// ---- EEPROM output timing ----------------------------------------------------------------

TEST(EepromTiming, ClockLowReadsTheOldLevelUntilTheDelayOrTheRise) {
    // After the read select's acknowledge (0) the EEPROM shifts out byte 0's first bit, a
    // 1, at the falling edge.  Samples with the clock held low come 2, 4, ... 10 accesses
    // after that edge; the rise brings the bit out whatever the delay.
    struct Case {
        uint32_t delay;
        std::vector<bool> low;
    };
    const Case cases[] = {
        {0, {1, 1, 1, 1, 1}}, {2, {1, 1, 1, 1, 1}},   {4, {0, 1, 1, 1, 1}},
        {8, {0, 0, 0, 1, 1}}, {100, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Rig r(WithEeprom(c.delay));
        r.Start();
        ASSERT_TRUE(r.Send(0xA0));
        ASSERT_TRUE(r.Send(0x00));
        r.Start();
        ASSERT_TRUE(r.Send(0xA1));
        std::vector<bool> low;
        for (size_t i = 0; i < c.low.size(); ++i) {
            low.push_back(r.Line());
        }
        EXPECT_EQ(low, c.low) << "delay " << c.delay;
        r.Lines(true, false, true);
        EXPECT_TRUE(r.Line()) << "delay " << c.delay << ": on the line once the clock is high";
        EXPECT_EQ(r.adapter()->eepromViolations().total(), 0u);
    }
}

TEST(EepromTiming, AcknowledgeShowsOnlyOnceTheClockRises) {
    struct Case {
        uint32_t delay;
        bool beforeRise;  // the line with the clock still low after the eighth bit
    };
    for (const Case& c : {Case{0, false}, Case{sim::kDefaultEepromOutputDelay, true}}) {
        Rig r(WithEeprom(c.delay));
        r.Start();
        r.Bits(0xA0);
        r.Lines(false, false, true);
        EXPECT_EQ(r.Line(), c.beforeRise) << "delay " << c.delay;
        r.Lines(true, false, true);
        EXPECT_FALSE(r.Line()) << "delay " << c.delay << ": acknowledged";
        r.Lines(false, false, true);
        r.Lines(true, false, true);  // the next clock: the acknowledge is over
        EXPECT_TRUE(r.Line()) << "delay " << c.delay;
    }
}

// ---- EEPROM line discipline --------------------------------------------------------------

TEST(EepromLineDiscipline, EachBreachIsCountedByKind) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> run;
        uint64_t condition, clockWithData, driven;
    };
    const Case cases[] = {
        {"a random read, a repeated start and a stop", [](Rig& r) { r.RandomRead(0x21); }, 0, 0, 0},
        {"a start after three bits of a byte",
         [](Rig& r) {
             r.Start();
             r.Bit(1);
             r.Bit(0);
             r.Bit(1);
             r.Lines(false, true, true);
             r.Lines(true, true, true);
             r.Lines(true, true, false);
         },
         1, 0, 0},
        {"a stop after two bits of a byte",
         [](Rig& r) {
             r.Start();
             r.Bit(1);
             r.Bit(0);
             r.Stop();
         },
         1, 0, 0},
        {"a start in the clock of an acknowledge nobody gave",
         [](Rig& r) {
             r.Start();
             r.Send(0xB0);  // ends with the clock low after the ninth clock: over
             r.Start();
             r.Bits(0xB0);
             r.Lines(false, false, true);
             r.Lines(true, false, true);
             r.Lines(true, true, true);   // driving in the acknowledge clock
             r.Lines(true, true, false);  // and a start there
         },
         1, 0, 1},
        {"data moved with the rising and with the falling clock",
         [](Rig& r) {
             r.Start();
             r.Lines(true, true, true);
             r.Lines(false, true, false);
             r.Lines(true, false, true);  // released with the rise
         },
         0, 3, 0},
        {"driving through the acknowledge clock",
         [](Rig& r) {
             r.Start();
             r.Bits(0xA0);
             r.Lines(false, true, true);
             r.Lines(true, true, true);
             r.Lines(false, true, true);
         },
         0, 0, 1},
        {"driving over the eight bits the EEPROM sends",
         [](Rig& r) {
             r.Start();
             r.Send(0xA1);
             for (int i = 0; i < 8; ++i) {
                 r.Lines(false, true, true);
                 r.Lines(true, true, true);
             }
             r.Lines(false, true, true);
             r.Lines(false, false, true);
         },
         0, 0, 8},
    };
    for (const Case& c : cases) {
        for (uint32_t delay : {0u, sim::kDefaultEepromOutputDelay}) {
            Rig r(WithEeprom(delay));
            c.run(r);
            const sim::LineViolations& v = r.adapter()->eepromViolations();
            EXPECT_EQ(v.conditionInsideByte, c.condition) << c.what << ", delay " << delay;
            EXPECT_EQ(v.clockWithData, c.clockWithData) << c.what << ", delay " << delay;
            EXPECT_EQ(v.drivenWhileTargetOwns, c.driven) << c.what << ", delay " << delay;
            EXPECT_EQ(r.bench.machine.stats().eeprom_line_violations,
                      c.condition + c.clockWithData + c.driven)
                << c.what;
            EXPECT_EQ(r.bench.machine.stats().mii_line_violations, 0u) << c.what;
        }
    }
}

// ---- PHY reset -------------------------------------------------------------------------

TEST(PhyReset, Bit15ReadsSetForTheConfiguredFramesToAnyAddress) {
    // After the reset write, `others` frames to another address, then control reads.
    struct Case {
        uint32_t resetFrames;
        unsigned others;
        std::vector<int> reads;
    };
    const Case cases[] = {
        {0, 0, {0x4C00}},
        {1, 0, {0xCC00, 0x4C00}},
        {2, 0, {0xCC00, 0xCC00, 0x4C00}},
        {5, 3, {0xCC00, 0xCC00, 0x4C00}},
        {5, 5, {0x4C00}},
        {5, 1, {0xCC00, 0xCC00, 0xCC00, 0xCC00, 0x4C00}},
    };
    for (const Case& c : cases) {
        Rig r(WithPhys({Phy(1, 0x7809, false, c.resetFrames)}));
        r.MiiWrite(1, 0, 0xCC00);
        for (unsigned i = 0; i < c.others; ++i) {
            EXPECT_EQ(r.MiiRead(9, 1), -1);
        }
        std::vector<int> reads;
        for (size_t i = 0; i < c.reads.size(); ++i) {
            reads.push_back(r.MiiRead(1, 0));
        }
        EXPECT_EQ(reads, c.reads) << c.resetFrames << " frames, " << c.others << " others";
        EXPECT_FALSE(r.adapter()->phy(1)->resetting());
    }
}

TEST(PhyReset, WritesDuringTheResetAreIgnored) {
    Rig r(WithPhys({Phy(1, 0x7809, false, 3)}));
    r.MiiWrite(1, 4, 0x01E1);
    const uint32_t resets = r.adapter()->phy(1)->resets();
    r.MiiWrite(1, 0, 0x8000);
    r.MiiWrite(1, 4, 0x1234);  // frame 1 of the reset
    r.MiiWrite(1, 0, 0x0100);  // frame 2: neither a new reset nor new bits
    EXPECT_EQ(r.MiiRead(1, 0), 0x8000) << "frame 3: still resetting, the other bits cleared";
    EXPECT_EQ(r.adapter()->phy(1)->ignoredWrites(), 2u);
    EXPECT_EQ(r.MiiRead(1, 4), 0x0000) << "registers at their defaults, the writes lost";
    r.MiiWrite(1, 4, 0x5678);
    EXPECT_EQ(r.MiiRead(1, 4), 0x5678) << "writes taken again";
    EXPECT_EQ(r.adapter()->phy(1)->resets(), resets + 1);
}

// ---- Broadcast address -----------------------------------------------------------------

TEST(PhyBroadcast, AnswersAddressZeroTooAndZerosWinWhenTwoAnswer) {
    struct Case {
        const char* what;
        std::vector<sim::PhyConfig> phys;
        std::vector<int> statusAt;  // status read at addresses 0 to 5
    };
    const Case cases[] = {
        {"a broadcast PHY at 5", {Phy(5, 0x7809, true)}, {0x7809, -1, -1, -1, -1, 0x7809}},
        {"the same PHY without the option", {Phy(5, 0x7809)}, {-1, -1, -1, -1, -1, 0x7809}},
        {"a PHY at 0 and a broadcast PHY at 4: both drive address 0",
         {Phy(0, 0x7849), Phy(4, 0x782D, true)},
         {0x7809, -1, -1, -1, 0x782D, -1}},
        {"two broadcast PHYs",
         {Phy(2, 0x00FF, true), Phy(3, 0x0F0F, true)},
         {0x000F, -1, 0x00FF, 0x0F0F, -1, -1}},
    };
    for (const Case& c : cases) {
        Rig r(WithPhys(c.phys));
        std::vector<int> status;
        for (unsigned address = 0; address <= 5; ++address) {
            status.push_back(r.MiiRead(address, 1));
        }
        EXPECT_EQ(status, c.statusAt) << c.what;
        EXPECT_EQ(r.adapter()->mgmtViolations().total(), 0u) << c.what;
    }
    // A write to address 0 reaches every PHY that answers there.
    Rig r(WithPhys({Phy(0, 0x7809), Phy(4, 0x7809, true), Phy(6, 0x7809)}));
    r.MiiWrite(0, 4, 0x01E1);
    EXPECT_EQ(r.adapter()->phy(0)->Read(4), 0x01E1);
    EXPECT_EQ(r.adapter()->phy(4)->Read(4), 0x01E1);
    EXPECT_EQ(r.adapter()->phy(6)->Read(4), 0x0000);
}

// ---- Management line discipline ----------------------------------------------------------

TEST(MdioLineDiscipline, EachBreachIsCountedByKind) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> run;
        uint64_t clockWithData, driven;
    };
    const Case cases[] = {
        {"a read and a write frame",
         [](Rig& r) {
             r.MiiRead(1, 1);
             r.MiiWrite(1, 4, 0x1234);
         },
         0, 0},
        {"a read nobody answers", [](Rig& r) { r.MiiRead(7, 1); }, 0, 0},
        {"data moved as MDC rose, twice",
         [](Rig& r) {
             r.Mgmt(false, false);
             r.Mgmt(true, true);
             r.Mgmt(false, true);
             r.Mgmt(true, std::nullopt);
         },
         2, 0},
        {"data moved as MDC fell: allowed",
         [](Rig& r) {
             r.Mgmt(false, true);
             r.Mgmt(true, true);
             r.Mgmt(false, false);
             r.Mgmt(true, false);
         },
         0, 0},
        {"driving the first turnaround bit only: allowed",
         [](Rig& r) {
             r.Header(0b10, 1, 1);
             r.Mgmt(false, true);
             r.Mgmt(false, std::nullopt);
             for (int i = 0; i < 19; ++i) {
                 r.Cycle(std::nullopt);
             }
         },
         0, 0},
        {"driving from the turnaround through the answer",
         // The write of edge R+1, a fall and a rise for each of R+2 .. R+17, the fall
         // before R+18: 34 writes.
         [](Rig& r) {
             r.Header(0b10, 1, 1);
             for (int i = 0; i < 18; ++i) {
                 r.Cycle(true);
             }
         },
         0, 34},
        {"driving the same bits where nobody answers",
         [](Rig& r) {
             r.Header(0b10, 7, 1);
             for (int i = 0; i < 18; ++i) {
                 r.Cycle(true);
             }
         },
         0, 34},
    };
    for (const Case& c : cases) {
        Rig r(WithPhys({Phy(1, 0x7809)}));
        c.run(r);
        const sim::MdioViolations& v = r.adapter()->mgmtViolations();
        EXPECT_EQ(v.clockWithData, c.clockWithData) << c.what;
        EXPECT_EQ(v.drivenWhilePhyOwns, c.driven) << c.what;
        EXPECT_EQ(r.bench.machine.stats().mii_line_violations, c.clockWithData + c.driven)
            << c.what;
        EXPECT_EQ(r.bench.machine.stats().eeprom_line_violations, 0u) << c.what;
    }
}

}  // namespace
