#include "sim/serial_bus_breach.h"

#include <vector>

#include "sim/config_space.h"

namespace sim {

namespace {

// The I/O ranges a function decodes as its BARs stand now, in BAR order.
std::vector<ConfigSpace::BarDecode> IoRanges(const ConfigSpace& space) {
    std::vector<ConfigSpace::BarDecode> out;
    space.ForEachIoRange([&](const ConfigSpace::BarDecode& bar, bool) {
        out.push_back(bar);
        return false;
    });
    return out;
}

// Two ranges of the port space overlap, either of them wrapping past its top.
bool Overlap(const ConfigSpace::BarDecode& a, const ConfigSpace::BarDecode& b) {
    return b.base - a.base < a.size || a.base - b.base < b.size;
}

}  // namespace

// One laid out before the adapter's on its bus (an earlier function's) wins where they
// overlap, so the adapter misses accesses the library meant for it, and what its serial
// lines then do is the machine's doing, not the library's.
bool AdapterPortsTaken(const Machine& machine) {
    const std::vector<PciFunctionConfig>& pci = machine.config().pci;
    for (size_t a = 0; a < pci.size(); ++a) {
        const ConfigSpace* adapter =
            machine.PciFunction(pci[a].bus, pci[a].device, pci[a].function);
        const std::vector<ConfigSpace::BarDecode> ranges =
            adapter != nullptr ? IoRanges(*adapter) : std::vector<ConfigSpace::BarDecode>{};
        if (!pci[a].adapter || ranges.empty()) {
            continue;
        }
        const ConfigSpace::BarDecode own = ranges.front();
        for (size_t b = 0; b < a; ++b) {
            const ConfigSpace* other =
                machine.PciFunction(pci[b].bus, pci[b].device, pci[b].function);
            if (other == nullptr || pci[b].bus != pci[a].bus) {
                continue;
            }
            for (const ConfigSpace::BarDecode& range : IoRanges(*other)) {
                if (Overlap(own, range)) {
                    return true;
                }
            }
        }
    }
    return false;
}

std::string SerialBusBreach(const Machine& machine) {
    const Stats& stats = machine.stats();
    if (stats.eeprom_line_violations == 0 && stats.mii_line_violations == 0 &&
        stats.eeprom_timing_violations == 0 && stats.eeprom_writes == 0) {
        return "";
    }
    if (AdapterPortsTaken(machine)) {
        return "";
    }
    std::string out;
    if (stats.eeprom_line_violations != 0 || stats.mii_line_violations != 0) {
        out = "broke the line discipline: " + std::to_string(stats.eeprom_line_violations) +
              " times on the EEPROM bus, " + std::to_string(stats.mii_line_violations) +
              " times on the management bus";
    }
    if (stats.eeprom_timing_violations != 0) {
        out += (out.empty() ? "" : "; ") + std::string("raised the EEPROM clock before tAA: ") +
               std::to_string(stats.eeprom_timing_violations) + " times";
    }
    if (stats.eeprom_writes != 0) {
        out += (out.empty() ? "" : "; ") + std::string("wrote to an EEPROM: ") +
               std::to_string(stats.eeprom_writes) +
               (stats.eeprom_writes == 1 ? " data byte" : " data bytes") + " after a word address";
    }
    return out;
}

}  // namespace sim
