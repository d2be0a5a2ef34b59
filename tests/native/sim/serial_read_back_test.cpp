// SerialIo reads back its two data bits from the lines.  The register file keeps them wired
// to the lines (each bus's decoder sets its bit when its line moves), so a read must find,
// after any mix of writes, edges, frames, delayed EEPROM output and resets, exactly the
// level a probe on the board sees.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "line_rig.h"
#include "sim/controller.h"

namespace {

using line_rig::Rig;

uint8_t Expected(const sim::Controller& c) {
    const sim::SerialLines l = c.lines();
    return static_cast<uint8_t>((c.serialIo() & ~0x11) | (l.eepromData.Wire() ? 0x10 : 0) |
                                (l.mgmtData.Wire() ? 0x01 : 0));
}

struct Case {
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

TEST(SerialReadBack, DataBitsFollowTheLinesThroughEveryKindOfWrite) {
    const Case cases[] = {
        {"EEPROM with the usual output delay, two PHYs", Both(sim::kDefaultEepromOutputDelay)},
        {"output at once", Both(0)},
        {"output after one access", Both(1)},
        {"management line idle low", Tweak(Both(3), true, false)},
        {"PHYs that never drive the turnaround", Tweak(Both(8), false, true)},
        {"no EEPROM, no PHY", sim::AdapterConfig{}},
    };
    // Checked after each step through the ports (the short way), and after every single
    // access by a probe (which takes the long way).
    for (const Case& c : cases) {
        for (const bool probed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (probed ? ", probed" : ""));
            Rig rig(c.adapter);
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
                const uint8_t read = rig.bench.Serial();  // two accesses: the output may land now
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
