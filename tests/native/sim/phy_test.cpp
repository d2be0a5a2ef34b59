// One clause 22 PHY at its own pins: management frames clocked into it bit by bit, its
// answers read off its output after each rising edge, and the medium moving the link,
// jabber and remote fault under it.  Its registers behave as their rules say: write masks,
// reserved and self-clearing bits, latching status bits, the reset and its length, and the
// silence after the reset line's release.
#include "sim/phy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kLink = 0x0004, kJabber = 0x0002, kRemoteFault = 0x0010;

sim::PhyConfig Config(uint16_t status = 0x7809) {
    sim::PhyConfig c;
    c.address = 1;
    c.id = 0x20005C01;
    c.status = status;
    c.control = 0x3000;
    c.advertise = 0x01E1;
    c.linkPartner = 0x45E1;
    return c;
}

// A station wired to one PHY's MDC and MDIO.  Each bit it sends is on MDIO at a rising
// edge; in a read it releases MDIO after the register address and takes the line after
// each edge, the PHY's output or the pull-up's 1.
class Pins {
  public:
    explicit Pins(sim::Phy& phy) : phy_(phy) {}

    void Edge(unsigned bit) { phy_.Clock(bit); }
    bool Line() const { return !phy_.driving() || phy_.level(); }
    void Idle(unsigned cycles) {
        for (unsigned i = 0; i < cycles; ++i) {
            Edge(1);
        }
    }
    void Field(unsigned value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            Edge((value >> i) & 1);
        }
    }
    void Header(unsigned op, unsigned address, unsigned reg, unsigned preamble = 32) {
        Idle(preamble);
        Field(0b01, 2);
        Field(op, 2);
        Field(address, 5);
        Field(reg, 5);
    }
    // The sixteen data bits, or -1 when the turnaround's second bit was not driven low.
    int Read(unsigned reg, unsigned preamble = 32, unsigned address = 1) {
        Header(0b10, address, reg, preamble);
        Edge(1);
        const bool answered = !Line();
        unsigned value = 0;
        for (int i = 0; i < 16; ++i) {
            Edge(Line());
            value = (value << 1) | (Line() ? 1 : 0);
        }
        Edge(Line());
        Idle(1);
        return answered ? static_cast<int>(value) : -1;
    }
    void Write(unsigned reg, uint16_t value, unsigned address = 1) {
        Header(0b01, address, reg);
        Field(0b10, 2);
        Field(value, 16);
        Idle(1);
    }

  private:
    sim::Phy& phy_;
};

// A PHY out of reset, as the machine powers it on and the controller releases it.
struct Bench {
    explicit Bench(const sim::PhyConfig& c = Config()) : phy(c), pins(phy) {
        phy.HoldReset();
        phy.ReleaseReset();
    }
    sim::Phy phy;
    Pins pins;
};

TEST(PhyRegisters, WriteMasksReservedAndSelfClearingBits) {
    // Each register written with all its bits set (bit 15 of control clear: it resets),
    // then with none.
    struct Case {
        unsigned reg;
        uint16_t ones, afterOnes, afterZeros;
        const char* why;
    };
    const Case cases[] = {
        {0, 0x7FFF, 0x7D80, 0x0000, "restart AN (9) clears itself, bits 0-6 are reserved"},
        {1, 0xFFFF, 0x7809, 0x7809, "status is read-only"},
        {2, 0xFFFF, 0x2000, 0x2000, "identifier, read-only"},
        {3, 0xFFFF, 0x5C01, 0x5C01, "identifier, read-only"},
        {4, 0xFFFF, 0xBFFF, 0x0000, "advertisement: bit 14 is reserved"},
        {5, 0xFFFF, 0x45E1, 0x45E1, "link partner ability is read-only"},
        {6, 0xFFFF, 0xFFFF, 0x0000, "registers past 5 are plain storage"},
        {31, 0xA5A5, 0xA5A5, 0x0000, "registers past 5 are plain storage"},
    };
    for (const Case& c : cases) {
        Bench b;
        b.pins.Write(c.reg, c.ones);
        EXPECT_EQ(b.pins.Read(c.reg), c.afterOnes) << "register " << c.reg << ": " << c.why;
        b.pins.Write(c.reg, 0x0000);
        EXPECT_EQ(b.pins.Read(c.reg), c.afterZeros) << "register " << c.reg << ": " << c.why;
        EXPECT_FALSE(b.phy.resetting()) << c.reg;
    }
}

TEST(PhyRegisters, ResetValuesComeFromTheConfigurationThroughTheRules) {
    sim::PhyConfig c = Config();
    c.control = 0xB37F;    // reset, restart AN and reserved bits set: none of them reads 1
    c.advertise = 0x45E1;  // bit 14 reserved
    Bench b(c);
    const int expected[] = {0x3100, 0x7809, 0x2000, 0x5C01, 0x05E1, 0x45E1, 0x0000};
    for (unsigned reg = 0; reg < 7; ++reg) {
        EXPECT_EQ(b.pins.Read(reg), expected[reg]) << "register " << reg;
    }
    // A reset by bit 15 returns control and advertisement to those values.
    b.pins.Write(0, 0x1000);
    b.pins.Write(4, 0x0021);
    b.pins.Write(7, 0x1234);
    b.pins.Write(0, 0x8000);
    b.pins.Idle(32);
    b.pins.Read(9, 32, 9);  // frames to another address end the reset
    b.pins.Read(9, 32, 9);
    ASSERT_FALSE(b.phy.resetting());
    EXPECT_EQ(b.pins.Read(0), 0x3100);
    EXPECT_EQ(b.pins.Read(4), 0x05E1);
    EXPECT_EQ(b.pins.Read(5), 0x45E1);
    EXPECT_EQ(b.pins.Read(7), 0x0000);
}

TEST(PhyRegisters, ControlBit15ReadsSetWhileTheResetLastsAndWritesAreIgnored) {
    struct Case {
        uint32_t resetFrames;
        std::vector<int> control;  // control read frame after frame after the reset write
    };
    const Case cases[] = {
        {0, {0x3000, 0x3000}},
        {1, {0xB000, 0x3000}},
        {2, {0xB000, 0xB000, 0x3000}},
        {3, {0xB000, 0xB000, 0xB000, 0x3000}},
    };
    for (const Case& c : cases) {
        sim::PhyConfig config = Config();
        config.resetFrames = c.resetFrames;
        Bench b(config);
        b.pins.Write(0, 0x9100);  // the reset; the bits written with it are lost
        std::vector<int> control;
        for (size_t i = 0; i < c.control.size(); ++i) {
            control.push_back(b.pins.Read(0));
        }
        EXPECT_EQ(control, c.control) << c.resetFrames << " frames";
    }
    // A write that lands while the reset lasts is ignored, and counts as one of its frames.
    sim::PhyConfig config = Config();
    config.resetFrames = 2;
    Bench b(config);
    b.pins.Write(0, 0x8000);
    b.pins.Write(4, 0x0041);
    b.pins.Write(4, 0x0061);
    EXPECT_EQ(b.phy.ignoredWrites(), 1u);
    EXPECT_EQ(b.pins.Read(4), 0x0061) << "the second write ended the reset as it landed";
}

TEST(PhyLatches, StatusBitsLatchUntilAFrameReadsThem) {
    // The medium's moves, then status read frame after frame.  Link status latches low
    // (IEEE 802.3 22.2.4.2.13), jabber and remote fault latch high (22.2.4.2.14, .11).
    struct Case {
        const char* what;
        uint16_t configured;
        std::vector<std::pair<uint16_t, uint16_t>> moves;  // bits, levels
        std::vector<int> reads;
    };
    const Case cases[] = {
        {"a link that stays up", 0x780D, {}, {0x780D, 0x780D}},
        {"a link that dropped and came back reads 0 once",
         0x780D,
         {{kLink, 0}, {kLink, kLink}},
         {0x7809, 0x780D, 0x780D}},
        {"a link that dropped and stays down", 0x780D, {{kLink, 0}}, {0x7809, 0x7809}},
        {"a link that comes up reads 1 at once", 0x7809, {{kLink, kLink}}, {0x780D, 0x780D}},
        {"a jabber that came and went reads 1 once",
         0x780D,
         {{kJabber, kJabber}, {kJabber, 0}},
         {0x780F, 0x780D}},
        {"a jabber that goes on", 0x780D, {{kJabber, kJabber}}, {0x780F, 0x780F}},
        {"a jabber configured as going on", 0x780F, {}, {0x780F, 0x780F}},
        {"a remote fault that came and went reads 1 once",
         0x782D,
         {{kRemoteFault, kRemoteFault}, {kRemoteFault, 0}},
         {0x783D, 0x782D}},
        {"all three at once, then the medium is as before",
         0x780D,
         {{kLink | kJabber | kRemoteFault, kJabber | kRemoteFault},
          {kLink | kJabber | kRemoteFault, kLink}},
         {0x781B, 0x780D}},
        {"bits that do not latch ignore the medium", 0x780D, {{0xFFE9, 0x0000}}, {0x780D}},
    };
    for (const Case& c : cases) {
        Bench b(Config(c.configured));
        for (const auto& [bits, levels] : c.moves) {
            b.phy.Sense(sim::Phy::kStatus, bits, levels);
        }
        EXPECT_EQ(b.phy.Read(sim::Phy::kStatus), c.reads.front())
            << c.what << ": a look without a frame";
        std::vector<int> reads;
        for (size_t i = 0; i < c.reads.size(); ++i) {
            reads.push_back(b.pins.Read(1));
        }
        EXPECT_EQ(reads, c.reads) << c.what;
    }
}

TEST(PhyLatches, OnlyAReadOfTheStatusRegisterLetsGo) {
    Bench b(Config(0x780D));
    b.phy.Sense(sim::Phy::kStatus, kLink | kJabber, kJabber);
    b.phy.Sense(sim::Phy::kStatus, kLink | kJabber, kLink);
    for (unsigned reg : {0u, 2u, 3u, 4u, 5u}) {
        b.pins.Read(reg);
    }
    b.pins.Read(1, 32, 7);  // a status read for another PHY
    b.pins.Edge(0);         // after a 0 (the last frame's idle 1 begins a preamble) ...
    b.pins.Read(1, 31);     // ... a read with 31 ones is no frame
    b.pins.Write(1, 0x0000);
    EXPECT_EQ(b.pins.Read(1), 0x780B);
    EXPECT_EQ(b.pins.Read(1), 0x780D);
}

TEST(PhyLatches, EventsConfiguredAsLatchedHoldAfterEveryReset) {
    sim::PhyConfig c = Config(0x780D);
    c.latched = sim::kLatchedLinkLoss | sim::kLatchedJabber | sim::kLatchedRemoteFault;
    Bench b(c);
    EXPECT_EQ(b.pins.Read(1), 0x781B) << "after the power-on reset";
    EXPECT_EQ(b.pins.Read(1), 0x780D);
    // A reset by bit 15 latches them again; a status read while it lasts lets them go.
    b.pins.Write(0, 0x8000);
    EXPECT_TRUE(b.phy.resetting());
    EXPECT_EQ(b.pins.Read(1), 0x781B) << "read while the reset lasts";
    EXPECT_EQ(b.pins.Read(1), 0x780D) << "read while the reset lasts";
    // The reset line too; and a reset leaves the medium as it is: a link that went down
    // stays down.
    b.phy.Sense(sim::Phy::kStatus, kLink, 0);
    b.phy.HoldReset();
    b.phy.ReleaseReset();
    EXPECT_EQ(b.pins.Read(1), 0x781B);
    EXPECT_EQ(b.pins.Read(1), 0x7809);
    // Each event on its own.
    for (uint16_t event : {sim::kLatchedLinkLoss, sim::kLatchedJabber, sim::kLatchedRemoteFault}) {
        sim::PhyConfig one = Config(0x780D);
        one.latched = event;
        Bench e(one);
        EXPECT_EQ(e.pins.Read(1), 0x780D ^ event) << event;
        EXPECT_EQ(e.pins.Read(1), 0x780D) << event;
    }
}

TEST(PhyReset, SilentCyclesAfterTheReleaseAreNeitherDecodedNorAnswered) {
    // A read after `idle` cycles from the release: the PHY hears 32 + idle - silent of
    // its preamble's ones, and answers only with all 32.
    struct Case {
        uint32_t silent;
        unsigned idle;
        bool answered;
    };
    const Case cases[] = {{0, 0, true},  {5, 4, false},  {5, 5, true},       {5, 6, true},
                          {1, 0, false}, {40, 0, false}, {2113, 2113, true}, {2113, 2112, false}};
    for (const Case& c : cases) {
        sim::PhyConfig config = Config();
        config.silentCyclesAfterRelease = c.silent;
        sim::Phy phy(config);
        Pins pins(phy);
        phy.HoldReset();
        pins.Idle(100);  // edges while held count for nothing
        phy.ReleaseReset();
        pins.Idle(c.idle);
        EXPECT_EQ(pins.Read(1) == 0x7809, c.answered) << c.silent << " silent, " << c.idle;
        EXPECT_EQ(phy.readFrames(), c.answered ? 1u : 0u) << c.silent << " silent, " << c.idle;
    }
}

TEST(PhyReset, SilenceMissesAWriteAndStartsAgainWithEachRelease) {
    sim::PhyConfig config = Config();
    config.silentCyclesAfterRelease = 65;
    Bench b(config);
    b.pins.Write(4, 0x0021);  // 65 cycles: all of it unheard
    EXPECT_EQ(b.phy.silentCyclesLeft(), 0u);
    EXPECT_EQ(b.pins.Read(4), 0x01E1);
    b.pins.Write(4, 0x0021);
    EXPECT_EQ(b.pins.Read(4), 0x0021);
    b.phy.HoldReset();
    b.phy.ReleaseReset();
    EXPECT_EQ(b.phy.silentCyclesLeft(), 65u);
    EXPECT_EQ(b.pins.Read(4), -1);
    EXPECT_EQ(b.pins.Read(4), 0x01E1) << "the hold reset the register";
}

}  // namespace
