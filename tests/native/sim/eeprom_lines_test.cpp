// The EEPROM bus as strict as a real 24C02: its late output, and the count of every breach
// of the two-wire line discipline, driven write by write through SerialIo.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "line_rig.h"

namespace {

using line_rig::Rig;
using line_rig::WithEeprom;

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
        {"a stop in place of a byte's second bit",
         [](Rig& r) {
             r.Start();
             r.Bit(1);
             r.Lines(false, true, false);
             r.Lines(true, true, false);
             r.Lines(true, true, true);
         },
         1, 0, 0},
        {"a stop in place of a byte's first bit",
         [](Rig& r) {
             r.Start();
             r.Lines(false, true, false);
             r.Lines(true, true, false);
             r.Lines(true, true, true);
         },
         0, 0, 0},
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

}  // namespace
