// velmar3 eeprom dump -s SLOT, and eeprom inspect -s SLOT: an adapter's EEPROM read over
// the simulated bus through the library's own routines, never taken from the machine file.
#include "sim/machine.h"
#include "tool/commands.h"
#include "tool/eeprom_bus.h"
#include "tool/errors.h"
#include "tool/format.h"
#include "tool/machine_load.h"
#include "tool/numbers.h"
#include "tool/pci_pick.h"

namespace tool {

namespace {

constexpr unsigned kLastRegister = description::eeprom::kSize - 1;

struct Range {
    unsigned first = 0, last = kLastRegister;
};

// i2cdump's -r FIRST-LAST: two numbers of 0x00-0xFF, the first not above the second.
Range ParseRange(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const std::string what = "eeprom dump -r";
    const size_t dash = text.find('-');
    const std::string bad =
        what + ": \"" + text + "\" is not FIRST-LAST, two registers of 0x00-0xFF, FIRST first";
    if (dash == std::string::npos) {
        throw BadInput(bad);
    }
    uint32_t first = 0, last = 0;
    try {
        first = ParseNumber(text.substr(0, dash), what);
        last = ParseNumber(text.substr(dash + 1), what);
    } catch (const BadInput&) {
        throw BadInput(bad);
    }
    if (first > last || last > kLastRegister) {
        throw BadInput(bad);
    }
    return {first, last};
}

}  // namespace

Outcome RunEepromDump(const DumpOptions& options) {
    const Range range = ParseRange(options.range);
    if (options.mode != "b" && options.mode != "w") {
        throw BadInput("eeprom dump: mode \"" + options.mode +
                       "\" is none of b (byte, the default) and w (word)");
    }
    const bool words = options.mode == "w";
    sim::MachineConfig config = LoadMachine(options.common);
    const AdapterTarget target = PickTarget(config, options.slot, "eeprom dump -s");
    sim::Machine machine(config);
    uint32_t ioBase = 0;
    const Cells cells = ReadEepromOverBus(machine, target, range.first, range.last, words, &ioBase);
    const std::vector<FailedRun> failed = FailedRuns(cells, range.first, range.last);

    Outcome outcome;
    outcome.status = failed.empty() ? kExitOk : kExitFailed;
    if (options.common.json) {
        Json values = Json::array();
        for (unsigned r = range.first; r <= range.last; ++r) {
            values.push_back(cells[r].read() ? Json(cells[r].value) : Json(nullptr));
        }
        Json j = {{"command", "eeprom dump"},
                  {"machine", MachineName(options.common)},
                  {"location", target.location},
                  {"bus_type", target.busType},
                  {"bus", target.bus},
                  {"slot", target.slot},
                  {"io_base", ioBase},
                  {"mode", options.mode},
                  {"first", range.first},
                  {"last", range.last},
                  {"values", values},
                  {"unread", FailedRunsJson(failed)},
                  {"complete", failed.empty()}};
        outcome.out = Dump(j) + "\n";
        return outcome;
    }
    outcome.out =
        "Machine: " + MachineName(options.common) + "\n" + target.title + ", I/O " + Hex(ioBase) +
        ": EEPROM registers " + Hex(range.first, 2) + "-" + Hex(range.last, 2) +
        " read over the bus, " +
        (words ? "word by word (the byte at each register, then the next)" : "byte by byte") + "\n";
    outcome.out +=
        words ? WordDump(cells, range.first, range.last) : ByteDump(cells, range.first, range.last);
    if (!failed.empty()) {
        outcome.out += std::string("Not read (") + (words ? "XXXX" : "XX") + "):\n" +
                       FailedRunsText(failed, "  ");
    }
    return outcome;
}

Outcome RunEepromInspect(const InspectOptions& options) {
    if (options.image.empty() == options.slot.empty() ||
        (!options.machine.empty() && options.slot.empty())) {
        throw BadInput(
            "eeprom inspect: give an image file, or -s bb:dd.f or -s eisa:BUS:SLOT for an adapter "
            "(of --machine FILE, or of the built-in sample), not both");
    }
    if (!options.image.empty()) {
        return InspectEepromImage(ReadEepromImage(options.image), InputName(options.image),
                                  options);
    }
    CommonOptions common;
    common.machine = options.machine;
    sim::MachineConfig config = LoadMachine(common);
    const AdapterTarget target = PickTarget(config, options.slot, "eeprom inspect -s");
    sim::Machine machine(config);
    BusOrigin origin;
    origin.machine = MachineName(common);
    origin.title = target.title;
    const Cells cells = ReadEepromOverBus(machine, target, 0, kLastRegister, false, &origin.ioBase);
    origin.failed = FailedRuns(cells, 0, kLastRegister);
    description::eeprom::Image image;
    for (unsigned r = 0; r <= kLastRegister; ++r) {
        image[r] = static_cast<uint8_t>(cells[r].read() ? cells[r].value : 0);
    }
    return InspectEepromImage(image, target.location, options, &origin);
}

}  // namespace tool
