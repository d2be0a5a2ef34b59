// The library's usual accesses (the DIO address, a byte of the data window) take a short way
// through the machine.  It must answer, count, tick and report exactly as the full decode,
// and a SerialIo write must reach both buses' checks whichever bits it moves.
#include <gtest/gtest.h>

#include <vector>

#include "line_rig.h"
#include "sim/controller.h"
#include "sim_bench.h"

namespace {

using sim_test::kEisa;
using sim_test::kPci;

struct Target {
    uint32_t iface, bus, base;
};

// Three adapters whose ranges share port numbers: on two PCI buses and on EISA.  The first
// range is wide enough to hold ports past the data window.
sim::MachineConfig SharedPorts() {
    sim::MachineConfig c;
    c.pci.push_back(sim_test::AdapterFunction(5));
    c.pci.back().bars = {sim::BarConfig{true, 0x1000, 256, false}};
    c.pci.back().adapter->revision = 0x31;
    c.pci.push_back(sim_test::AdapterFunction(6));
    c.pci.back().bus = 1;
    c.pci.back().adapter->revision = 0x32;
    sim::EisaSlotConfig e;
    e.bus = 0;
    e.slot = 1;  // 0x1000-0x1FFF
    e.adapter.revision = 0x33;
    c.eisa.push_back(e);
    return c;
}

const Target kTargets[] = {{kPci, 0, 0x1000}, {kPci, 1, 0x1000}, {kEisa, 0, 0x1000}};

std::vector<sim::Controller*> Adapters(sim::Machine& m) {
    return {m.PciAdapter(0, 5, 0), m.PciAdapter(1, 6, 0), m.EisaAdapter(0, 1)};
}

// Every width at every offset up to past the window, under several DIO addresses, on each
// adapter in turn: the range in front stands for one adapter through its turn and must give
// way at the next.  Returns the status of every access and what the reads gave.
std::vector<uint32_t> RunScript(sim::Machine& m) {
    std::vector<uint32_t> seen;
    uint32_t value = 0x5A;
    constexpr uint16_t kDioAddresses[] = {0x0001, 0x0020, 0x0022, 0x0103, 0xFFFD};
    for (uint16_t dio : kDioAddresses) {
        for (const Target& t : kTargets) {
            auto write = [&](uint32_t offset, unsigned width, uint32_t v) {
                seen.push_back(m.WritePort(t.iface, t.bus, t.base + offset, width, v));
            };
            for (uint32_t offset = 0; offset < 0x18; ++offset) {
                for (unsigned width : {1u, 2u, 4u}) {
                    write(0x08, 2, dio);
                    uint32_t got = 0xA5A5A5A5;
                    seen.push_back(m.ReadPort(t.iface, t.bus, t.base + offset, width, &got));
                    seen.push_back(got);
                    // A read with nowhere to put its answer still happens, and stores nothing.
                    seen.push_back(m.ReadPort(t.iface, t.bus, t.base + offset, width, nullptr));
                    value = value * 1103515245u + 12345u;
                    if (offset >= 0x08) {  // the host command register's reset bit stays out
                        write(offset, width,
                              width == 4 ? value : value & ((1u << (8 * width)) - 1));
                        got = 0;  // and where the DIO address stands after the write
                        seen.push_back(m.ReadPort(t.iface, t.bus, t.base + 0x08, 2, &got));
                        seen.push_back(got);
                    }
                }
            }
        }
    }
    return seen;
}

TEST(ShortWay, AnswersCountsAndChangesStateAsTheFullDecodeDoes) {
    sim::Machine fast(SharedPorts());
    sim::Machine full(SharedPorts());
    full.PciFunction(0, 5, 0);  // a mutable handle: every access decodes afresh
    EXPECT_EQ(RunScript(fast), RunScript(full));
    EXPECT_EQ(fast.stats().port_reads, full.stats().port_reads);
    EXPECT_EQ(fast.stats().port_writes, full.stats().port_writes);
    EXPECT_EQ(fast.stats().eeprom_line_violations, full.stats().eeprom_line_violations);
    EXPECT_EQ(fast.stats().mii_line_violations, full.stats().mii_line_violations);
    const std::vector<sim::Controller*> a = Adapters(fast), b = Adapters(full);
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "adapter " << i);
        EXPECT_EQ(a[i]->dioAddress(), b[i]->dioAddress());
        EXPECT_EQ(a[i]->serialIo(), b[i]->serialIo());
        EXPECT_EQ(a[i]->hostCommand(), b[i]->hostCommand());
        EXPECT_EQ(a[i]->observations().serialWrites, b[i]->observations().serialWrites);
        for (unsigned r = 0; r < sim::reg::kInternalSize; ++r) {
            EXPECT_EQ(a[i]->Internal(r), b[i]->Internal(r)) << "internal register " << r;
        }
    }
}

// A probe is told of every access the controller decodes, the usual ones included.
class CountingProbe : public sim::LineProbe {
  public:
    void Accessed(const sim::SerialLines&, const sim::SerialLines&, const sim::SerialLines&,
                  sim::SerialIoUse use) override {
        uses.push_back(use);
    }
    std::vector<sim::SerialIoUse> uses;
};

TEST(ShortWay, AProbeHearsEveryUsualAccess) {
    using Use = sim::SerialIoUse;
    sim_test::Bench b(sim_test::OneAdapter(sim::AdapterConfig{}));
    b.Serial(0x08);  // the short way stands ready for this adapter's range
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

// After a falling clock the EEPROM's acknowledge reaches the line `delay` port accesses
// later, and every kind of access counts as one.
TEST(ShortWay, EveryAccessCountsTowardTheEepromOutputDelay) {
    constexpr uint32_t kDelay = 4;
    struct Filler {
        const char* what;
        void (*access)(sim_test::Bench&);
    };
    const Filler fillers[] = {
        {"DIO address write", [](sim_test::Bench& b) { b.Out(0x08, 2, 0x0001); }},
        {"window write of another lane", [](sim_test::Bench& b) { b.Out(0x0C, 1, 0x00); }},
        {"window read", [](sim_test::Bench& b) { b.In(0x0C, 1); }},
        {"host register read", [](sim_test::Bench& b) { b.In(0x00, 4); }},
        {"word write to the window", [](sim_test::Bench& b) { b.Out(0x0E, 2, 0x0000); }},
    };
    for (const Filler& f : fillers) {
        for (uint32_t n = 0; n <= kDelay; ++n) {
            line_rig::Rig rig(line_rig::WithEeprom(kDelay));
            rig.Start();
            rig.Bits(0xA1);  // its last bit a 1: the line shows what the EEPROM drives
            for (uint32_t i = 0; i < n; ++i) {
                f.access(rig.bench);
            }
            // The DIO address still names SerialIo: this read is access n + 1.
            const bool low = (rig.bench.In(0x0D, 1) & line_rig::kData) == 0;
            EXPECT_EQ(low, n + 1 >= kDelay) << f.what << ", " << n << " before the read";
        }
    }
}

// While the device owns its data line and the controller drives it anyway, every SerialIo
// write is a breach, also one that moves only the other bus's bits or none at all.
TEST(ShortWay, OwnershipIsCheckedOnEveryWriteWhateverItMoves) {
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
TEST(ShortWay, AWriteMovingBothBusesReachesBoth) {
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

}  // namespace
