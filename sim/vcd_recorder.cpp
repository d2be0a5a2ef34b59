#include "sim/vcd_recorder.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace sim {

namespace {

constexpr const char* kSignalNames[kVcdSignals] = {"eeprom_clock",
                                                   "eeprom_data",
                                                   "eeprom_data_by_station",
                                                   "eeprom_data_by_device",
                                                   "mii_clock",
                                                   "mii_data",
                                                   "mii_data_by_station",
                                                   "mii_data_by_device",
                                                   "phy_reset",
                                                   "mgmt_int_enable",
                                                   "sample"};

// Where in its access a change is placed, so that one access's changes keep the order the
// wire shows: an EEPROM output whose tAA ends with this access is on the line before the
// access does anything; a clock falls before the station moves data; the EEPROM's output
// with a tAA of 0, and its release at a start or stop, follow the station's change and come
// before the clock rises; a PHY answers a rising clock after it.
enum Step : uint64_t {
    kOutputDue = 0,
    kClockFalls,
    kStationChanges,
    kEepromOutput,
    kClockRises,
    kPhyOutput,
};
constexpr uint64_t kMinTicks = 10;

struct Change {
    uint64_t time;
    uint16_t scope;
    uint8_t signal;
    bool value;
};

using Levels = std::array<bool, kVcdSignals>;

Levels LevelsOf(const SerialLines& l, bool sample) {
    Levels v{};
    auto set = [&v](VcdSignal s, bool b) { v[static_cast<unsigned>(s)] = b; };
    set(VcdSignal::EepromClock, l.eepromClock);
    set(VcdSignal::EepromData, l.eepromData.Wire());
    set(VcdSignal::EepromDataByStation, l.eepromData.stationDrives);
    set(VcdSignal::EepromDataByDevice, l.eepromData.deviceDrives);
    set(VcdSignal::MiiClock, l.mgmtClock);
    set(VcdSignal::MiiData, l.mgmtData.Wire());
    set(VcdSignal::MiiDataByStation, l.mgmtData.stationDrives);
    set(VcdSignal::MiiDataByDevice, l.mgmtData.deviceDrives);
    set(VcdSignal::PhyReset, l.phyReset);
    set(VcdSignal::MgmtIntEnable, l.mgmtIntEnable);
    set(VcdSignal::Sample, sample);
    return v;
}

// Identifier codes: printable characters '!' to '~', as digits of a base-94 number.
std::string Code(unsigned n) {
    std::string s;
    do {
        s += static_cast<char>('!' + n % 94);
        n /= 94;
    } while (n != 0);
    return s;
}

std::string ScopeName(const char* format, unsigned a, unsigned b, unsigned c) {
    char name[32];
    std::snprintf(name, sizeof name, format, a, b, c);
    return name;
}

}  // namespace

const char* VcdSignalName(VcdSignal signal) {
    return kSignalNames[static_cast<unsigned>(signal)];
}

struct VcdRecorder::Scope : LineProbe {
    Scope(const Machine& m, Controller* c, std::string n, uint16_t i, uint64_t t)
        : machine(m), adapter(c), name(std::move(n)), index(i), ticks(t), initial(c->lines()) {
        shown = LevelsOf(initial, false);
        adapter->SetProbe(this);
    }
    ~Scope() override { adapter->SetProbe(nullptr); }

    void Accessed(const SerialLines& before, const SerialLines& settled, const SerialLines& after,
                  SerialIoUse use) override;
    void Show(const SerialLines& lines, uint64_t time);

    const Machine& machine;
    Controller* adapter;
    std::string name;
    uint16_t index;
    uint64_t ticks;
    SerialLines initial;
    Levels shown{};
    bool touched = false;
    std::vector<Change> changes;
    // SerialIo reads that sampled a line, by access; the last read is undecided until the
    // next use of SerialIo: a write right after it makes it the read of a read-modify-write.
    std::vector<uint64_t> samples;
    bool readPending = false;
    uint64_t pendingRead = 0;
};

void VcdRecorder::Scope::Show(const SerialLines& lines, uint64_t time) {
    Levels now = LevelsOf(lines, false);
    for (unsigned s = 0; s < kVcdSignals; ++s) {
        if (s != static_cast<unsigned>(VcdSignal::Sample) && now[s] != shown[s]) {
            changes.push_back({time, index, static_cast<uint8_t>(s), now[s]});
            shown[s] = now[s];
        }
    }
}

void VcdRecorder::Scope::Accessed(const SerialLines& before, const SerialLines& settled,
                                  const SerialLines& after, SerialIoUse use) {
    touched = true;
    const Stats& st = machine.stats();
    const uint64_t access = st.port_reads + st.port_writes - 1;
    const uint64_t at = access * ticks;
    if (!(before == after) || !(before == settled)) {
        Show(settled, at + kOutputDue);
        SerialLines l = settled;
        if (before.eepromClock && !after.eepromClock) {
            l.eepromClock = false;
        }
        if (before.mgmtClock && !after.mgmtClock) {
            l.mgmtClock = false;
        }
        Show(l, at + kClockFalls);
        l.eepromData.stationDrives = after.eepromData.stationDrives;
        l.eepromData.stationLevel = after.eepromData.stationLevel;
        l.mgmtData.stationDrives = after.mgmtData.stationDrives;
        l.mgmtData.stationLevel = after.mgmtData.stationLevel;
        l.mgmtData.idle = after.mgmtData.idle;
        l.phyReset = after.phyReset;
        l.mgmtIntEnable = after.mgmtIntEnable;
        Show(l, at + kStationChanges);
        l.eepromData = after.eepromData;
        Show(l, at + kEepromOutput);
        l.eepromClock = after.eepromClock;
        l.mgmtClock = after.mgmtClock;
        Show(l, at + kClockRises);
        Show(after, at + kPhyOutput);
    }
    if (use == SerialIoUse::Read) {
        if (readPending) {
            samples.push_back(pendingRead);
        }
        readPending = true;
        pendingRead = access;
    } else if (use == SerialIoUse::Write) {
        readPending = false;
    }
}

VcdRecorder::VcdRecorder(Machine& machine, uint32_t accessNs)
    : machine_(machine), accessNs_(accessNs) {
    // The coarsest unit of 1, 10 or 100 of a power of ten that still gives every access
    // room for its ordered steps.
    static constexpr const char* kUnits[] = {"ps", "ns", "us", "ms"};
    const uint64_t ps = static_cast<uint64_t>(accessNs) * 1000;
    uint64_t unit = 1;
    unsigned power = 0;
    while (ps % (unit * 10) == 0 && ps / (unit * 10) >= kMinTicks && power + 1 < 12) {
        unit *= 10;
        ++power;
    }
    static constexpr const char* kDigits[] = {"1", "10", "100"};
    timescale_ = std::string(kDigits[power % 3]) + " " + kUnits[power / 3];
    ticks_ = ps / unit;

    const MachineConfig& config = machine.config();
    for (const PciFunctionConfig& f : config.pci) {
        Controller* c = f.adapter ? machine.PciAdapter(f.bus, f.device, f.function) : nullptr;
        if (c != nullptr) {
            std::string name = ScopeName("pci_%02x_%02x_%x", f.bus, f.device, f.function);
            scopes_.push_back(std::make_unique<Scope>(
                machine, c, std::move(name), static_cast<uint16_t>(scopes_.size()), ticks_));
        }
    }
    for (const EisaSlotConfig& e : config.eisa) {
        Controller* c = machine.EisaAdapter(e.bus, e.slot);
        if (c != nullptr) {
            std::string name = e.bus == 0 ? ScopeName("eisa_%u", e.slot, 0, 0)
                                          : ScopeName("eisa_%u_%u", e.bus, e.slot, 0);
            scopes_.push_back(std::make_unique<Scope>(
                machine, c, std::move(name), static_cast<uint16_t>(scopes_.size()), ticks_));
        }
    }
}

VcdRecorder::~VcdRecorder() = default;

std::string VcdRecorder::Text() const {
    const std::string ns = std::to_string(accessNs_);
    std::string out =
        "$version velmar3 simulated machine $end\n"
        "$comment\n"
        "  The serial lines of every adapter the run touched.  Time counts port accesses:\n"
        "  one access (on any adapter) lasts " +
        ns + " ns, and access k starts at k x " + ns +
        " ns.\n"
        "  Within one access an EEPROM output due by then comes first, then a falling clock,\n"
        "  then the station's changes, then the EEPROM's output, then a rising clock, then\n"
        "  the PHY's output.  *_by_station and *_by_device are high while that side drives\n"
        "  the data line; *_sample pulses at every read of SerialIo that samples a line (not\n"
        "  the read of a read-modify-write).\n"
        "$end\n"
        "$timescale " +
        timescale_ + " $end\n";
    std::vector<Change> all;
    std::string initial;
    for (const auto& scope : scopes_) {
        if (!scope->touched) {
            continue;
        }
        out += "$scope module " + scope->name + " $end\n";
        Levels start = LevelsOf(scope->initial, false);
        for (unsigned s = 0; s < kVcdSignals; ++s) {
            const std::string code = Code(scope->index * kVcdSignals + s);
            out += "$var wire 1 " + code + " " + scope->name + "_" + kSignalNames[s] + " $end\n";
            initial += start[s] ? '1' : '0';
            initial += code;
            initial += '\n';
        }
        out += "$upscope $end\n";
        all.insert(all.end(), scope->changes.begin(), scope->changes.end());
        std::vector<uint64_t> samples = scope->samples;
        if (scope->readPending) {
            samples.push_back(scope->pendingRead);
        }
        constexpr auto kSample = static_cast<uint8_t>(VcdSignal::Sample);
        for (uint64_t access : samples) {
            all.push_back({access * ticks_ + ticks_ / 2 + 1, scope->index, kSample, true});
            all.push_back({access * ticks_ + ticks_ - 1, scope->index, kSample, false});
        }
    }
    out += "$enddefinitions $end\n#0\n$dumpvars\n" + initial + "$end\n";
    std::stable_sort(all.begin(), all.end(),
                     [](const Change& a, const Change& b) { return a.time < b.time; });
    uint64_t time = 0;
    for (const Change& c : all) {
        if (c.time != time) {
            time = c.time;
            out += '#';
            out += std::to_string(time);
            out += '\n';
        }
        out += c.value ? '1' : '0';
        out += Code(c.scope * kVcdSignals + c.signal);
        out += '\n';
    }
    const Stats& st = machine_.stats();
    const uint64_t end = (st.port_reads + st.port_writes) * ticks_;
    if (end > time) {
        out += '#';
        out += std::to_string(end);
        out += '\n';
    }
    return out;
}

}  // namespace sim
