// The VCD recording of the serial lines: its time base, the order of the changes one access
// makes, the sample marker, and which adapters it shows.
#include "sim/vcd_recorder.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "sim_bench.h"

namespace {

using sim_test::Bench;

constexpr uint8_t kEepromClock = 0x40;
constexpr uint8_t kEepromDrive = 0x20;
constexpr uint8_t kEepromData = 0x10;

struct Change {
    uint64_t time;
    std::string name;
    bool value;
};

// The file read back: its timescale, its scopes and every change after the initial values.
struct Dump {
    std::string timescale;
    std::vector<std::string> scopes;
    std::vector<Change> changes;
    uint64_t end = 0;

    explicit Dump(const std::string& text) {
        std::istringstream in(text);
        std::map<std::string, std::string> names;
        std::string word;
        bool body = false, initial = false;
        uint64_t time = 0;
        while (in >> word) {
            if (word == "$timescale") {
                std::string unit;
                in >> timescale >> unit;
                timescale += " " + unit;
            } else if (word == "$scope") {
                std::string kind, name;
                in >> kind >> name;
                scopes.push_back(name);
            } else if (word == "$var") {
                std::string kind, width, code, name;
                in >> kind >> width >> code >> name;
                names[code] = name;
            } else if (word == "$enddefinitions") {
                body = true;
            } else if (body && word == "$dumpvars") {
                initial = true;
            } else if (body && word == "$end") {
                initial = false;
            } else if (body && word[0] == '#') {
                time = std::stoull(word.substr(1));
                end = time;
            } else if (body && !initial && (word[0] == '0' || word[0] == '1')) {
                changes.push_back({time, names.at(word.substr(1)), word[0] == '1'});
            }
        }
    }

    // The changes of one signal (scope_name), in order.
    std::vector<Change> Of(const std::string& name) const {
        std::vector<Change> out;
        for (const Change& c : changes) {
            if (c.name == name) {
                out.push_back(c);
            }
        }
        return out;
    }
};

sim::AdapterConfig NoDevices() {
    sim::AdapterConfig a;
    a.revision = 0x23;
    return a;
}

TEST(VcdRecorder, TheTimeBaseFollowsTheAccessTime) {
    struct Case {
        uint32_t ns;
        const char* timescale;
        uint64_t ticks;
    };
    const Case cases[] = {
        {1000, "100 ns", 10}, {250, "10 ns", 25},         {1, "100 ps", 10},   {7, "100 ps", 70},
        {1234, "1 ns", 1234}, {1000000000, "100 ms", 10}, {20000, "1 us", 20}, {1500, "100 ns", 15},
    };
    for (const Case& c : cases) {
        Bench b(sim_test::OneAdapter(NoDevices()));
        sim::VcdRecorder recorder(b.machine, c.ns);
        b.Serial(kEepromClock);  // accesses 0 and 1: the clock rises in access 1
        b.Serial(0);             // accesses 2 and 3
        Dump d(recorder.Text());
        EXPECT_EQ(d.timescale, c.timescale) << c.ns;
        EXPECT_EQ(recorder.ticksPerAccess(), c.ticks) << c.ns;
        EXPECT_NE(recorder.Text().find("lasts " + std::to_string(c.ns) + " ns"), std::string::npos);
        std::vector<Change> clock = d.Of("pci_00_05_0_eeprom_clock");
        ASSERT_EQ(clock.size(), 2u) << c.ns;
        EXPECT_EQ(clock[0].time / c.ticks, 1u) << c.ns;
        EXPECT_EQ(clock[1].time / c.ticks, 3u) << c.ns;
        EXPECT_EQ(d.end, 4 * c.ticks) << c.ns;
    }
}

// One write that moves clock and data together is shown in the order the wire carries it;
// a data change with the clock held high stays one.
TEST(VcdRecorder, OneWriteShowsItsChangesInWireOrder) {
    Bench b(sim_test::OneAdapter(NoDevices()));
    sim::VcdRecorder recorder(b.machine, 1000);
    b.Serial(kEepromClock | kEepromDrive | kEepromData);
    b.Serial(kEepromDrive);                               // clock and data fall together
    b.Serial(kEepromClock | kEepromDrive | kEepromData);  // and rise together
    b.Serial(kEepromClock | kEepromDrive);                // data falls, clock stays high
    Dump d(recorder.Text());
    std::vector<Change> clock = d.Of("pci_00_05_0_eeprom_clock");
    std::vector<Change> data = d.Of("pci_00_05_0_eeprom_data");
    ASSERT_EQ(clock.size(), 3u);
    ASSERT_EQ(data.size(), 3u);
    // Same access, clock first on the way down, data first on the way up.
    EXPECT_EQ(clock[1].time / 10, data[0].time / 10);
    EXPECT_LT(clock[1].time, data[0].time);
    EXPECT_EQ(clock[2].time / 10, data[1].time / 10);
    EXPECT_LT(data[1].time, clock[2].time);
    EXPECT_FALSE(data[2].value);
    EXPECT_GT(data[2].time, clock[2].time);  // a start: data falls while the clock is high
}

// The EEPROM's acknowledge, due two accesses after the falling clock, reaches the line as
// the access begins: the station releasing the line in that same access leaves it low (no
// glitch), where the acknowledge shown after the station's change would be a high pulse.
// With no delay it follows the falling clock within the access of the edge.
TEST(VcdRecorder, AnEepromOutputDueAtAnAccessComesBeforeTheAccessChanges) {
    struct Case {
        uint32_t delay;
        uint64_t ackAccess;  // relative to the falling clock after the eighth bit
        uint64_t ackStep;
    };
    const Case cases[] = {{2, 2, 0}, {0, 0, 3}};
    for (const Case& c : cases) {
        sim::AdapterConfig a = NoDevices();
        a.eeprom = std::array<uint8_t, 256>{};
        a.eepromOutputDelay = c.delay;
        Bench b(sim_test::OneAdapter(a));
        sim::VcdRecorder recorder(b.machine, 1000);
        b.Serial(kEepromClock | kEepromDrive | kEepromData);
        b.Serial(kEepromClock | kEepromDrive);  // start
        b.Serial(kEepromDrive);
        for (uint8_t mask = 0x80; mask != 0; mask >>= 1) {  // select 0xA0, acknowledged
            const uint8_t bit = (0xA0 & mask) ? kEepromData : 0;
            b.Serial(kEepromDrive | bit);
            b.Serial(kEepromClock | kEepromDrive | bit);
            b.Serial(kEepromDrive | bit);
        }
        const uint64_t fell = b.machine.stats().port_writes - 1;  // the last bit is a driven 0
        b.Serial(0);                                              // the station releases the line
        Dump d(recorder.Text());
        const std::vector<Change> clock = d.Of("pci_00_05_0_eeprom_clock");
        ASSERT_FALSE(clock.empty()) << c.delay;
        EXPECT_EQ(clock.back().time, fell * 10 + 1) << c.delay;
        const std::vector<Change> device = d.Of("pci_00_05_0_eeprom_data_by_device");
        ASSERT_EQ(device.size(), 1u) << c.delay;
        EXPECT_TRUE(device[0].value);
        EXPECT_EQ(device[0].time, (fell + c.ackAccess) * 10 + c.ackStep) << c.delay;
        const std::vector<Change> station = d.Of("pci_00_05_0_eeprom_data_by_station");
        ASSERT_FALSE(station.empty());
        EXPECT_EQ(station.back().time, (fell + 2) * 10 + 2) << c.delay;
        EXPECT_FALSE(station.back().value);
        for (const Change& w : d.Of("pci_00_05_0_eeprom_data")) {
            EXPECT_LT(w.time, fell * 10) << c.delay << ": the line moves at " << w.time;
        }
    }
}

// A read of SerialIo is a sample unless it is the first half of a read-modify-write.
TEST(VcdRecorder, TheSampleMarkerPulsesAtReadsThatAreNotWrittenBack) {
    Bench b(sim_test::OneAdapter(NoDevices()));
    sim::VcdRecorder recorder(b.machine, 1000);
    b.Write8(0x01, static_cast<uint8_t>(b.Serial() | kEepromClock));   // accesses 0-3: a set
    b.Serial();                                                        // accesses 4-5: a test
    b.Read8(0x0C);                                                     // 6-7: not SerialIo
    b.Write8(0x01, static_cast<uint8_t>(b.Serial() & ~kEepromClock));  // 8-11: a clear
    b.Serial();                                                        // 12-13: a test, last
    Dump d(recorder.Text());
    std::vector<Change> sample = d.Of("pci_00_05_0_sample");
    ASSERT_EQ(sample.size(), 4u);
    EXPECT_EQ(sample[0].time, 5u * 10 + 6);
    EXPECT_EQ(sample[1].time, 5u * 10 + 9);
    EXPECT_EQ(sample[2].time, 13u * 10 + 6);
    EXPECT_EQ(sample[3].time, 13u * 10 + 9);
    EXPECT_TRUE(sample[0].value);
    EXPECT_FALSE(sample[1].value);
}

TEST(VcdRecorder, OnlyTheAdaptersTheRunTouchedAreShown) {
    sim::MachineConfig config = sim_test::OneAdapter(NoDevices());
    config.pci.push_back(sim_test::AdapterFunction(6));
    config.pci.back().bars[0]->base = 0x1100;
    config.eisa.push_back({0, 3, NoDevices()});
    struct Case {
        uint32_t iface, base;
        std::vector<std::string> scopes;
    };
    const Case cases[] = {
        {sim_test::kPci, 0x1100, {"pci_00_06_0"}},
        {sim_test::kEisa, 0x3000, {"eisa_3"}},
        {sim_test::kPci, 0x2000, {}},  // no adapter decodes it
    };
    for (const Case& c : cases) {
        Bench b(config, c.iface, 0, c.base);
        sim::VcdRecorder recorder(b.machine, 1000);
        b.Read8(0x0C);
        EXPECT_EQ(Dump(recorder.Text()).scopes, c.scopes) << c.base;
    }
}

// The levels a probe sees are the controller's own lines, whoever drives them.
TEST(VcdRecorder, TheProbedWiresAreTheControllersLines) {
    sim::AdapterConfig a = NoDevices();
    a.eeprom = std::array<uint8_t, 256>{};
    for (bool idle : {false, true}) {
        a.mgmtDataIdle = idle;
        Bench b(sim_test::OneAdapter(a));
        sim::Controller* c = b.machine.PciAdapter(0, 5, 0);
        for (unsigned v = 0; v < 256; ++v) {
            b.Serial(static_cast<uint8_t>(v));
            sim::SerialLines l = c->lines();
            EXPECT_EQ(l.eepromData.Wire(), c->eepromDataLine()) << v;
            EXPECT_EQ(l.mgmtData.Wire(), c->mgmtDataLine()) << v;
            EXPECT_EQ(l.eepromClock, (v & kEepromClock) != 0) << v;
            EXPECT_EQ(l.phyReset, (v & 0x08) == 0) << v;
        }
    }
}

}  // namespace
