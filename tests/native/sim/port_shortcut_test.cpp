// The machine's one shortcut (sim/port_shortcut.h) against the plain path it stands for: the
// same script of port accesses and configuration writes on two machines, one with the
// shortcut and one without, must give the same answers, counts and state everywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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

// Three adapters whose ranges share port numbers, on two PCI buses and on EISA, each with
// an EEPROM and a PHY; a fourth PCI function whose range lies over the first adapter's
// DIO address port, and a fifth whose range starts inside the first one's.  The first
// range is wide enough to hold ports past the data window.
sim::MachineConfig SharedPorts() {
    sim::AdapterConfig a = line_rig::WithEeprom(2);
    a.phys = {line_rig::Phy(1, 0x7809)};
    sim::MachineConfig c;
    c.pci.push_back(sim_test::AdapterFunction(5));
    c.pci.back().bars = {sim::BarConfig{true, 0x1000, 256, false}};
    c.pci.back().adapter = a;
    c.pci.back().adapter->revision = 0x31;
    c.pci.push_back(sim_test::AdapterFunction(6));
    c.pci.back().bus = 1;
    c.pci.back().adapter = a;
    c.pci.back().adapter->revision = 0x32;
    c.pci.push_back(sim_test::AdapterFunction(7));  // over the next one's DIO address port
    c.pci.back().bars = {sim::BarConfig{true, 0x2008, 4, false}};
    c.pci.back().adapter.reset();
    c.pci.push_back(sim_test::AdapterFunction(8));
    c.pci.back().bars = {sim::BarConfig{true, 0x2000, 16, false}};
    c.pci.back().adapter = a;
    c.pci.back().adapter->revision = 0x34;
    sim::EisaSlotConfig e;
    e.bus = 0;
    e.slot = 1;  // 0x1000-0x1FFF
    e.adapter = a;
    e.adapter.revision = 0x33;
    c.eisa.push_back(e);
    c.portReadFailAt = 700;
    return c;
}

const Target kTargets[] = {
    {kPci, 0, 0x1000}, {kPci, 1, 0x1000}, {kEisa, 0, 0x1000}, {kPci, 0, 0x2000}};

std::vector<sim::Controller*> Adapters(sim::Machine& m) {
    return {m.PciAdapter(0, 5, 0), m.PciAdapter(1, 6, 0), m.EisaAdapter(0, 1),
            m.PciAdapter(0, 8, 0)};
}

class CountingProbe : public sim::LineProbe {
  public:
    void Accessed(const sim::SerialLines&, const sim::SerialLines&, const sim::SerialLines&,
                  sim::SerialIoUse use) override {
        uses.push_back(use);
    }
    std::vector<sim::SerialIoUse> uses;
};

// Every width at every offset up to past the window, under several DIO addresses, on each
// adapter in turn; SerialIo driven with arbitrary values (both buses' lines, the PHY reset
// input); a probe listening for a while; the first adapter's range moved away and back by
// configuration writes.  Returns the status of every access and what the reads gave.
std::vector<uint64_t> RunScript(sim::Machine& m, CountingProbe& probe) {
    std::vector<uint64_t> seen;
    uint32_t value = 0x5A;
    auto next = [&value] {
        value = value * 1103515245u + 12345u;
        return value >> 8;
    };
    void* device = m.CreateFileA("\\\\.\\NetDTect", 0xC0000000, 3, nullptr, 1, 0x40000080, nullptr);
    auto moveFirst = [&](uint32_t bar) {
        uint32_t request[4] = {0, 5, 0x10, 4};
        uint32_t returned = 0;
        seen.push_back(static_cast<uint64_t>(m.DeviceIoControl(
            device, 0x220045, request, sizeof request, &bar, 4, &returned, nullptr)));
    };
    constexpr uint16_t kDioAddresses[] = {0x0001, 0x0020, 0x0022, 0x0103, 0xFFFD};
    for (uint16_t dio : kDioAddresses) {
        for (const Target& t : kTargets) {
            auto write = [&](uint32_t offset, unsigned width, uint32_t v) {
                seen.push_back(m.WritePort(t.iface, t.bus, t.base + offset, width, v));
            };
            auto read = [&](uint32_t offset, unsigned width) {
                uint32_t got = 0xA5A5A5A5;
                seen.push_back(m.ReadPort(t.iface, t.bus, t.base + offset, width, &got));
                seen.push_back(got);
            };
            for (uint32_t offset = 0; offset < 0x18; ++offset) {
                for (unsigned width : {1u, 2u, 4u}) {
                    write(0x08, 2, dio);
                    read(offset, width);
                    // A read with nowhere to put its answer still happens, and stores nothing.
                    seen.push_back(m.ReadPort(t.iface, t.bus, t.base + offset, width, nullptr));
                    if (offset >= 0x08) {  // the host command register's reset bit stays out
                        const uint32_t v = next();
                        write(offset, width, width == 4 ? v : v & ((1u << (8 * width)) - 1));
                        read(0x08, 2);  // where the DIO address stands after the write
                    }
                }
            }
            // SerialIo: both buses, every line, a read after each write.
            for (int i = 0; i < 64; ++i) {
                write(0x08, 2, 0x0001);
                write(0x0D, 1, next() & 0xFF);
                read(0x0D, 1);
            }
            write(0x00, 4, 0x00008000);  // adapter reset
        }
        m.PciAdapter(0, 5, 0)->SetProbe(dio == 0x0020 ? &probe : nullptr);
        // The first adapter spoken to last, its range moved away (or back) under it.
        const Target first = kTargets[0];
        seen.push_back(m.WritePort(first.iface, first.bus, first.base + 0x08, 2, 0x0C));
        moveFirst(dio == 0x0022 ? 0x9001 : 0x1001);
        for (uint32_t base : {0x1000u, 0x9000u}) {
            uint32_t got = 0;
            seen.push_back(m.WritePort(kPci, 0, base + 0x08, 2, 0x0C));
            seen.push_back(m.ReadPort(kPci, 0, base + 0x0C, 1, &got));
            seen.push_back(got);
        }
    }
    m.PciAdapter(0, 5, 0)->SetProbe(nullptr);
    return seen;
}

TEST(PortShortcut, AnswersCountsAndChangesStateAsThePlainPathDoes) {
    sim::Machine shortcut(SharedPorts());
    sim::Machine plain(SharedPorts());
    plain.UseShortcut(false);
    CountingProbe heardShortcut, heardPlain;
    EXPECT_EQ(RunScript(shortcut, heardShortcut), RunScript(plain, heardPlain));
    EXPECT_EQ(heardShortcut.uses, heardPlain.uses);
    EXPECT_FALSE(heardPlain.uses.empty());

    const sim::Stats& a = shortcut.stats();
    const sim::Stats& b = plain.stats();
    EXPECT_EQ(a.port_reads, b.port_reads);
    EXPECT_EQ(a.port_writes, b.port_writes);
    EXPECT_EQ(a.config_writes, b.config_writes);
    EXPECT_EQ(a.eeprom_line_violations, b.eeprom_line_violations);
    EXPECT_EQ(a.mii_line_violations, b.mii_line_violations);
    EXPECT_EQ(a.eeprom_timing_violations, b.eeprom_timing_violations);
    EXPECT_EQ(a.eeprom_writes, b.eeprom_writes);
    const std::vector<sim::Controller*> x = Adapters(shortcut), y = Adapters(plain);
    for (size_t i = 0; i < x.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "adapter " << i);
        EXPECT_EQ(x[i]->dioAddress(), y[i]->dioAddress());
        EXPECT_EQ(x[i]->serialIo(), y[i]->serialIo());
        EXPECT_EQ(x[i]->hostCommand(), y[i]->hostCommand());
        EXPECT_EQ(x[i]->resets(), y[i]->resets());
        EXPECT_EQ(x[i]->lines(), y[i]->lines());
        const sim::Observations& ox = x[i]->observations();
        const sim::Observations& oy = y[i]->observations();
        EXPECT_EQ(ox.serialWrites, oy.serialWrites);
        EXPECT_EQ(ox.eeprom.size(), oy.eeprom.size());
        EXPECT_EQ(ox.mdio.size(), oy.mdio.size());
        EXPECT_GT(ox.serialWrites, 0u);
        for (unsigned r = 0; r < sim::reg::kInternalSize; ++r) {
            EXPECT_EQ(x[i]->Internal(r), y[i]->Internal(r)) << "internal register " << r;
        }
    }
}

}  // namespace
