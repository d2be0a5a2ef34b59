// The EEPROM bus as strict as a real 24C02: its output valid only tAA after the clock falls,
// the count of clock rises that come sooner, and the count of every breach of the two-wire
// line discipline, driven write by write through SerialIo.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "line_rig.h"

namespace {

using line_rig::Rig;
using line_rig::WithEeprom;

// ---- EEPROM output timing ----------------------------------------------------------------

// Up to the read select's acknowledge clock falling (its write is the last access): the
// EEPROM then releases its acknowledge (0) for byte 0's first bit, a 1.
void ToFirstBit(Rig& r) {
    r.Start();
    ASSERT_TRUE(r.Send(0xA0));
    ASSERT_TRUE(r.Send(0x00));
    r.Start();
    ASSERT_TRUE(r.Send(0xA1));
}

// One port access that reads SerialIo's EEPROM data bit (the DIO address still names it).
bool LineNow(Rig& r) {
    return (r.bench.In(0x0D, 1) & line_rig::kData) != 0;
}

uint64_t Accesses(const Rig& r) {
    const sim::Stats& s = r.bench.machine.stats();
    return s.port_reads + s.port_writes;
}

// The output changes tAA port accesses after the falling edge: an access before that reads
// the old level, the access at tAA and every later one the new.  Every port access of the
// machine passes time, whoever decodes it.
TEST(EepromTiming, TheOutputIsValidTaaAccessesAfterTheFallingEdge) {
    struct Filler {
        const char* what;
        void (*access)(Rig&);
    };
    const Filler fillers[] = {
        {"a read of the adapter's host registers", [](Rig& r) { r.bench.In(0x00, 4); }},
        {"a write of another internal register", [](Rig& r) { r.bench.Out(0x0C, 1, 0x00); }},
        {"a port no function decodes",
         [](Rig& r) { r.bench.machine.WritePort(sim_test::kPci, 0, 0x9000, 1, 0); }},
        {"a port of another bus",
         [](Rig& r) {
             uint32_t v = 0;
             r.bench.machine.ReadPort(sim_test::kPci, 1, 0x1000, 2, &v);
         }},
    };
    for (uint32_t taa = 0; taa <= sim::kMaxEepromOutputDelay; ++taa) {
        for (const Filler& f : fillers) {
            for (uint32_t n = 0; n <= taa + 1; ++n) {
                Rig r(WithEeprom(taa));
                ToFirstBit(r);
                const uint64_t fell = Accesses(r);
                for (uint32_t i = 0; i < n; ++i) {
                    f.access(r);
                }
                // The read is access fell + n + 1.
                EXPECT_EQ(LineNow(r), n + 1 >= taa)
                    << "tAA " << taa << ", " << n << " of " << f.what << " before the read";
                EXPECT_EQ(Accesses(r), fell + n + 1);
                EXPECT_EQ(r.adapter()->eepromTimingViolations(), 0u);
            }
        }
    }
}

// A rise of the clock before tAA is counted once; the line keeps the old level through
// the rise, and the new one still comes at tAA, with the clock high.
TEST(EepromTiming, AnEarlyRiseIsCountedAndLeavesTheOutputToComeAtTaa) {
    struct Case {
        uint32_t taa;
        uint32_t lowFor;  // accesses from the falling edge to the rising one
        uint64_t violations;
    };
    const Case cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 1}, {2, 2, 0},
                          {3, 1, 1}, {3, 2, 1}, {3, 3, 0}, {3, 4, 0}};
    for (const Case& c : cases) {
        Rig r(WithEeprom(c.taa));
        ToFirstBit(r);
        const uint64_t fell = Accesses(r);
        for (uint32_t i = 1; i < c.lowFor; ++i) {
            r.bench.In(0x00, 4);
        }
        r.bench.Out(0x0D, 1, line_rig::kClock | line_rig::kData);  // released, the clock up
        ASSERT_EQ(Accesses(r), fell + c.lowFor);
        const sim::Controller& a = *r.adapter();
        EXPECT_EQ(a.eepromTimingViolations(), c.violations)
            << "tAA " << c.taa << ", clock low for " << c.lowFor;
        const bool valid = c.lowFor >= c.taa;
        EXPECT_EQ(a.eepromDataLine(), valid) << "tAA " << c.taa << ", at the rise";
        for (uint64_t at = fell + c.lowFor + 1; at <= fell + c.taa + 1; ++at) {
            EXPECT_EQ(LineNow(r), at >= fell + c.taa)
                << "tAA " << c.taa << ", clock low for " << c.lowFor << ", access " << at - fell;
        }
        EXPECT_EQ(a.eepromTimingViolations(), c.violations) << "counted once";
        EXPECT_TRUE(LineNow(r));
        EXPECT_EQ(a.eepromViolations().total(), 0u);
    }
}

// The acknowledge is on the line once tAA has passed after the eighth bit's falling clock,
// through the ninth clock, and released tAA after it falls.  The rig keeps the clock low for
// two accesses: tAA up to 2 is in time.
TEST(EepromTiming, TheAcknowledgeLastsFromTheEighthFallToTheNinth) {
    for (uint32_t taa = 0; taa <= 2; ++taa) {
        Rig r(WithEeprom(taa));
        r.Start();
        r.Bits(0xA0);
        r.Lines(false, false, true);
        EXPECT_FALSE(r.Line()) << "tAA " << taa << ": 4 accesses after the fall";
        r.Lines(true, false, true);
        EXPECT_FALSE(r.Line()) << "tAA " << taa << ": acknowledged";
        r.Lines(false, false, true);
        r.Lines(true, false, true);  // the next clock: the acknowledge is over
        EXPECT_TRUE(r.Line()) << "tAA " << taa;
        EXPECT_EQ(r.adapter()->eepromTimingViolations(), 0u) << "tAA " << taa;
        EXPECT_EQ(r.bench.machine.stats().eeprom_timing_violations, 0u);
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
        // The rig keeps the clock low for two accesses: at most tAA 2 leaves it in time.
        for (uint32_t delay : {0u, sim::kDefaultEepromOutputDelay, 2u}) {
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
            EXPECT_EQ(r.bench.machine.stats().eeprom_timing_violations, 0u) << c.what;
        }
    }
}

}  // namespace
