// The EEPROM bus driven line by line through SerialIo, as a two-wire master would drive it:
// start and stop conditions, select bytes, the word-address pointer, reads and acknowledges.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "sim_bench.h"

namespace {

constexpr uint8_t kClock = 0x40;
constexpr uint8_t kDrive = 0x20;
constexpr uint8_t kData = 0x10;

std::array<uint8_t, 256> Image() {
    std::array<uint8_t, 256> m{};
    for (unsigned i = 0; i < 256; ++i) {
        m[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return m;
}

sim::AdapterConfig WithEeprom(std::optional<std::array<uint8_t, 256>> image,
                              uint32_t silentAfter = 0) {
    sim::AdapterConfig a;
    a.eeprom = image;
    a.eepromSilentAfter = silentAfter;
    return a;
}

// A two-wire master made of SerialIo writes.  Every write sets all three EEPROM lines.
class Master {
  public:
    explicit Master(sim_test::Bench& b) : b_(b) {}

    void Lines(bool clock, bool drive, bool data) {
        b_.Serial(
            static_cast<uint8_t>((clock ? kClock : 0) | (drive ? kDrive : 0) | (data ? kData : 0)));
    }
    bool Line() { return (b_.Serial() & kData) != 0; }

    void Start() {
        Lines(false, true, true);
        Lines(true, true, true);
        Lines(true, true, false);  // data falls while the clock is high
        Lines(false, true, false);
    }
    void Stop() {
        Lines(false, true, false);
        Lines(true, true, false);
        Lines(true, true, true);  // data rises while the clock is high
    }
    void Bit(bool bit) {
        Lines(false, true, bit);
        Lines(true, true, bit);
        Lines(false, true, bit);
    }
    // Eight bits, then the ninth clock with the line released: true if acknowledged.
    bool Send(uint8_t byte) {
        for (int i = 7; i >= 0; --i) {
            Bit((byte >> i) & 1);
        }
        Lines(false, false, true);
        Lines(true, false, true);
        bool ack = !Line();
        Lines(false, false, true);
        return ack;
    }
    uint8_t Receive(bool ack) {
        uint8_t v = 0;
        for (int i = 0; i < 8; ++i) {
            Lines(false, false, true);
            Lines(true, false, true);
            v = static_cast<uint8_t>((v << 1) | (Line() ? 1 : 0));
        }
        Lines(false, ack, false);  // the master's acknowledge, or none
        Lines(true, ack, false);
        Lines(false, ack, false);
        Lines(false, false, true);
        return v;
    }

  private:
    sim_test::Bench& b_;
};

struct Rig {
    explicit Rig(sim::AdapterConfig a) : bench(sim_test::OneAdapter(a)), m(bench) {}
    sim_test::Bench bench;
    Master m;
    const sim::Eeprom24c02* eeprom() { return bench.machine.PciAdapter(0, 5, 0)->eeprom(); }
};

TEST(Eeprom, RandomReadThenCurrentAddressAndSequentialReads) {
    Rig r(WithEeprom(Image()));
    const auto image = Image();
    r.m.Start();
    ASSERT_TRUE(r.m.Send(0xA0));
    ASSERT_TRUE(r.m.Send(0x5A));
    r.m.Start();  // repeated start
    ASSERT_TRUE(r.m.Send(0xA1));
    EXPECT_EQ(r.m.Receive(false), image[0x5A]);
    r.m.Stop();

    r.m.Start();  // current-address read continues after the byte read
    ASSERT_TRUE(r.m.Send(0xA1));
    EXPECT_EQ(r.m.Receive(true), image[0x5B]);
    EXPECT_EQ(r.m.Receive(true), image[0x5C]);
    EXPECT_EQ(r.m.Receive(false), image[0x5D]);
    r.m.Stop();
}

TEST(Eeprom, PointerWrapsAndSurvivesStopBetweenAddressAndRead) {
    Rig r(WithEeprom(Image()));
    const auto image = Image();
    r.m.Start();
    ASSERT_TRUE(r.m.Send(0xA0));
    ASSERT_TRUE(r.m.Send(0xFF));
    r.m.Stop();
    r.m.Start();
    ASSERT_TRUE(r.m.Send(0xA1));
    EXPECT_EQ(r.m.Receive(true), image[0xFF]);
    EXPECT_EQ(r.m.Receive(false), image[0x00]);
    r.m.Stop();
}

TEST(Eeprom, OnlyItsOwnSelectBytesAreAcknowledged) {
    struct Case {
        uint8_t select;
        bool ack;
    };
    const Case cases[] = {{0xA0, true},  {0xA1, true},  {0xA2, false}, {0xA3, false},
                          {0xB0, false}, {0x50, false}, {0x00, false}, {0xFF, false}};
    Rig r(WithEeprom(Image()));
    for (const Case& c : cases) {
        r.m.Start();
        EXPECT_EQ(r.m.Send(c.select), c.ack) << "select " << int(c.select);
        if (c.ack && (c.select & 1)) {
            r.m.Receive(false);
        }
        r.m.Stop();
    }
}

TEST(Eeprom, NoEepromOnTheBusNeverAcknowledges) {
    Rig r(WithEeprom(std::nullopt));
    r.m.Start();
    EXPECT_FALSE(r.m.Send(0xA0));
    r.m.Start();
    EXPECT_FALSE(r.m.Send(0xA1));
    EXPECT_EQ(r.m.Receive(false), 0xFF);
}

TEST(Eeprom, StartInsideAByteRestartsTheTransfer) {
    Rig r(WithEeprom(Image()));
    const auto image = Image();
    r.m.Start();
    ASSERT_TRUE(r.m.Send(0xA0));
    ASSERT_TRUE(r.m.Send(0x10));
    r.m.Stop();
    // Four bits of a select, then data falls while the clock is high: a new start.
    r.m.Start();
    r.m.Bit(1);
    r.m.Bit(0);
    r.m.Bit(1);
    r.m.Lines(false, true, true);
    r.m.Lines(true, true, true);
    r.m.Lines(true, true, false);
    r.m.Lines(false, true, false);
    ASSERT_TRUE(r.m.Send(0xA1)) << "a full select after the restart";
    EXPECT_EQ(r.m.Receive(false), image[0x10]);
}

TEST(Eeprom, StopInsideAByteEndsTheTransfer) {
    Rig r(WithEeprom(Image()));
    r.m.Start();
    r.m.Bit(1);
    r.m.Bit(0);
    r.m.Stop();  // data rises while the clock is high
    // Without a start the bits below are no select at all.
    EXPECT_FALSE(r.m.Send(0xA0));
}

// A part at the fast end of its output timing: the new output is on the line at once.
sim::AdapterConfig Fast(sim::AdapterConfig a) {
    a.eepromOutputDelay = 0;
    return a;
}

TEST(Eeprom, ChangesItsOutputOnlyAfterFallingEdges) {
    Rig r(Fast(WithEeprom(Image())));  // byte 0 is 0x03: 0000 0011
    r.m.Start();
    ASSERT_TRUE(r.m.Send(0xA0));
    ASSERT_TRUE(r.m.Send(0x00));
    r.m.Start();
    ASSERT_TRUE(r.m.Send(0xA1));
    // The first bit (0) is on the line already, with the clock low after the acknowledge.
    EXPECT_FALSE(r.m.Line());
    for (int i = 0; i < 6; ++i) {  // bits 7..2 are 0
        r.m.Lines(true, false, true);
        EXPECT_FALSE(r.m.Line());
        r.m.Lines(false, false, true);
    }
    // The clock is low: bit 1 (a 1) has appeared and stays through the high phase.
    EXPECT_TRUE(r.m.Line());
    r.m.Lines(true, false, true);
    EXPECT_TRUE(r.m.Line());
}

TEST(Eeprom, AcknowledgeHoldsTheLineLowForTheNinthClockOnly) {
    Rig r(Fast(WithEeprom(Image())));
    r.m.Start();
    for (int i = 7; i >= 0; --i) {
        r.m.Bit((0xA0 >> i) & 1);
    }
    r.m.Lines(false, false, true);
    EXPECT_FALSE(r.m.Line()) << "driven low from the falling edge after bit 8";
    r.m.Lines(true, false, true);
    EXPECT_FALSE(r.m.Line());
    r.m.Lines(false, false, true);
    EXPECT_TRUE(r.m.Line()) << "released after the ninth clock";
}

TEST(Eeprom, WritesAreAcknowledgedButLeaveTheContents) {
    Rig r(WithEeprom(Image()));
    r.m.Start();
    ASSERT_TRUE(r.m.Send(0xA0));
    ASSERT_TRUE(r.m.Send(0x20));
    EXPECT_TRUE(r.m.Send(0x00));
    EXPECT_TRUE(r.m.Send(0x00));
    r.m.Stop();
    EXPECT_EQ(r.eeprom()->contents(), Image());
}

// Start, a select byte, a word address, one data byte, stop.
void ByteWrite(Master& m, uint8_t select, uint8_t offset, uint8_t value) {
    m.Start();
    m.Send(select);
    m.Send(offset);
    m.Send(value);
    m.Stop();
}

// Every data byte sent after a word address is a write: recorded as its own event with
// the address it was for, counted in the machine's stats, acknowledged when the EEPROM
// acknowledges at all, and the contents kept (the write-protect pin is tied high).
TEST(Eeprom, EveryWrittenByteIsRecordedAndCountedAndTheContentsKept) {
    struct Written {
        uint8_t value, address;
        bool acknowledged;
        bool operator==(const Written&) const = default;
    };
    struct Case {
        const char* what;
        uint32_t silentAfter;
        std::function<void(Master&)> run;
        std::vector<Written> writes;
    };
    const Case cases[] = {
        {"a byte write",
         0,
         [](Master& m) { ByteWrite(m, 0xA0, 0x20, 0x55); },
         {{0x55, 0x20, true}}},
        {"a page write that rolls over within its page",
         0,
         [](Master& m) {
             m.Start();
             m.Send(0xA0);
             m.Send(0x2F);
             m.Send(0x11);
             m.Send(0x22);
             m.Stop();
         },
         {{0x11, 0x2F, true}, {0x22, 0x28, true}}},
        {"a random read",
         0,
         [](Master& m) {
             m.Start();
             m.Send(0xA0);
             m.Send(0x20);
             m.Start();
             m.Send(0xA1);
             m.Receive(false);
             m.Stop();
         },
         {}},
        {"a word address and a stop: the pointer set, nothing written",
         0,
         [](Master& m) {
             m.Start();
             m.Send(0xA0);
             m.Send(0x20);
             m.Stop();
         },
         {}},
        {"a byte after another device's select",
         0,
         [](Master& m) { ByteWrite(m, 0xA2, 0x20, 0x55); },
         {}},
        {"a byte to an EEPROM fallen silent after the word address",
         2,
         [](Master& m) { ByteWrite(m, 0xA0, 0x20, 0x55); },
         {{0x55, 0x20, false}}},
    };
    for (const Case& c : cases) {
        Rig r(WithEeprom(Image(), c.silentAfter));
        c.run(r.m);
        std::vector<Written> writes;
        for (const sim::EepromEvent& e :
             r.bench.machine.PciAdapter(0, 5, 0)->observations().eeprom) {
            if (e.kind == sim::EepromEvent::Kind::Write) {
                writes.push_back({e.value, e.address, e.acknowledged});
            }
        }
        EXPECT_TRUE(writes == c.writes) << c.what;
        EXPECT_EQ(r.eeprom()->writes(), c.writes.size()) << c.what;
        EXPECT_EQ(r.bench.machine.stats().eeprom_writes, c.writes.size()) << c.what;
        EXPECT_EQ(r.bench.machine.stats().eeprom_line_violations, 0u) << c.what;
        EXPECT_EQ(r.eeprom()->contents(), Image()) << c.what;
    }
}

// 24C02 page write: the address counter's low three bits roll over within the page, so the
// next current-address read starts there.
TEST(Eeprom, WriteCounterRollsOverWithinItsPage) {
    struct Case {
        uint8_t address;
        unsigned bytes;
        uint8_t next;
    };
    const Case cases[] = {{0x20, 2, 0x22}, {0x26, 3, 0x21}, {0x2F, 1, 0x28}, {0xFE, 10, 0xF8}};
    for (const Case& c : cases) {
        Rig r(WithEeprom(Image()));
        r.m.Start();
        ASSERT_TRUE(r.m.Send(0xA0));
        ASSERT_TRUE(r.m.Send(c.address));
        for (unsigned i = 0; i < c.bytes; ++i) {
            ASSERT_TRUE(r.m.Send(0x55));
        }
        r.m.Stop();
        r.m.Start();
        ASSERT_TRUE(r.m.Send(0xA1));
        EXPECT_EQ(r.m.Receive(false), Image()[c.next])
            << c.bytes << " bytes written from " << int{c.address};
        r.m.Stop();
    }
}

TEST(Eeprom, FallsSilentAfterTheConfiguredAcknowledges) {
    Rig r(WithEeprom(Image(), 3));
    r.m.Start();
    EXPECT_TRUE(r.m.Send(0xA0));
    EXPECT_TRUE(r.m.Send(0x00));
    r.m.Start();
    EXPECT_TRUE(r.m.Send(0xA1));
    EXPECT_EQ(r.m.Receive(false), 0xFF) << "the third acknowledge was its last: drives nothing";
    r.m.Stop();
    r.m.Start();
    EXPECT_FALSE(r.m.Send(0xA0));
}

}  // namespace
