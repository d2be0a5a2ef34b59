// velmar3 machine show: the PCI functions of a machine as lspci shows a real one -- one
// line each, the registers with -v, the bus tree through the bridges with -t -- read from
// configuration space as the machine holds it at power-up.
#include <algorithm>
#include <cstdio>
#include <tuple>

#include "bus/pci_header.h"
#include "sim/machine.h"
#include "tool/commands.h"
#include "tool/format.h"
#include "tool/machine_load.h"
#include "tool/models.h"
#include "tool/slot.h"

namespace tool {

namespace {

struct Function {
    const sim::PciFunctionConfig* config;
    const sim::ConfigSpace* space;
};

uint32_t Word(const sim::ConfigSpace& s, unsigned at) {
    return s.Read(at, 2);
}

std::string Describe(const Function& f) {
    const sim::ConfigSpace& s = *f.space;
    std::string line = IdsWithName(Word(s, 0), Word(s, 2));
    if (s.headerType() == 1) {
        char bus[40];
        std::snprintf(bus, sizeof bus, " PCI-to-PCI bridge to bus %02x", s.ReadByte(0x19));
        line += bus;
    }
    if (f.config->adapter) {
        line += ModelName(Word(s, 0), Word(s, 2)).empty() ? " (with an adapter)" : "";
    }
    return line;
}

std::string RegisterLines(const Function& f, const std::string& indent) {
    const sim::ConfigSpace& s = *f.space;
    uint32_t command = Word(s, 4);
    char head[160];
    std::snprintf(head, sizeof head,
                  "%sHeader type %u, command 0x%04x (I/O%c Mem%c BusMaster%c), interrupt line %u\n",
                  indent.c_str(), s.headerType(), command, command & 1 ? '+' : '-',
                  command & 2 ? '+' : '-', command & 4 ? '+' : '-', s.ReadByte(0x3C));
    std::string out = head;
    for (unsigned i = 0; i < s.barCount(); ++i) {
        sim::ConfigSpace::BarDecode bar = s.Bar(i);
        if (!bar.implemented) {
            continue;
        }
        char line[120];
        std::snprintf(line, sizeof line, "%sRegion %u: %s at 0x%x [size=%u]\n", indent.c_str(), i,
                      bar.io ? "I/O ports" : "Memory", static_cast<unsigned>(bar.base),
                      static_cast<unsigned>(bar.size));
        out += line;
    }
    if (s.headerType() == 1) {
        char line[120];
        std::snprintf(line, sizeof line, "%sBus: primary=%02x, secondary=%02x, subordinate=%02x\n",
                      indent.c_str(), s.ReadByte(0x18), s.ReadByte(0x19), s.ReadByte(0x1A));
        out += line;
    }
    return out;
}

Json FunctionJson(const Function& f) {
    const sim::ConfigSpace& s = *f.space;
    Json bars = Json::array();
    for (unsigned i = 0; i < s.barCount(); ++i) {
        sim::ConfigSpace::BarDecode bar = s.Bar(i);
        bars.push_back(
            bar.implemented
                ? Json{{"index", i}, {bar.io ? "io" : "memory", bar.base}, {"size", bar.size}}
                : Json(nullptr));
    }
    const sim::PciFunctionConfig& c = *f.config;
    std::string model = ModelName(Word(s, 0), Word(s, 2));
    Json j = {{"slot", SlotName(c.bus, c.device, c.function)},
              {"bus", c.bus},
              {"device", c.device},
              {"function", c.function},
              {"setup_slot", bus::PciSlotNumber(c.device, c.function)},
              {"vendor_id", Word(s, 0)},
              {"device_id", Word(s, 2)},
              {"model", model.empty() ? Json(nullptr) : Json(model)},
              {"header_type", s.headerType()},
              {"command", Word(s, 4)},
              {"interrupt_line", s.ReadByte(0x3C)},
              {"bars", bars},
              {"adapter", c.adapter.has_value()}};
    if (s.headerType() == 1) {
        j["secondary_bus"] = s.ReadByte(0x19);
    }
    return j;
}

struct Tree {
    const std::vector<Function>& functions;
    const ShowOptions& show;
    std::vector<bool> reached;  // per bus
    std::string out;

    void Bus(unsigned bus, const std::string& prefix) {
        reached[bus] = true;
        std::vector<const Function*> on;
        for (const Function& f : functions) {
            if (f.config->bus == bus) {
                on.push_back(&f);
            }
        }
        for (size_t i = 0; i < on.size(); ++i) {
            const Function& f = *on[i];
            bool last = i + 1 == on.size();
            char dev[8];
            std::snprintf(dev, sizeof dev, "%02x.%x", f.config->device, f.config->function);
            out += prefix + (last ? "\\-" : "+-") + dev + "  " + Describe(f) + "\n";
            if (show.verbose) {
                out += RegisterLines(f, prefix + (last ? "     " : "|    "));
            }
            unsigned secondary = f.space->ReadByte(0x19);
            if (f.space->headerType() == 1 && secondary != bus && !reached[secondary]) {
                char name[8];
                std::snprintf(name, sizeof name, "[%02x]", secondary);
                out += prefix + (last ? "  " : "| ") + "  " + name + "\n";
                Bus(secondary, prefix + (last ? "  " : "| ") + "  ");
            }
        }
    }
};

}  // namespace

std::string RunMachineShow(const CommonOptions& options, const ShowOptions& show) {
    sim::MachineConfig config = LoadMachine(options);
    SlotSelector slots = ParseSlotSelector(show.slot, "machine show -s");
    IdSelector ids =
        show.device.empty() ? IdSelector{} : ParseIdSelector(show.device, "machine show -d");
    const sim::Machine machine(config);
    std::vector<Function> functions;
    for (const sim::PciFunctionConfig& f : config.pci) {
        const sim::ConfigSpace* space = machine.PciFunction(f.bus, f.device, f.function);
        if (space != nullptr && slots.Matches(f.bus, f.device, f.function) &&
            ids.Matches(Word(*space, 0), Word(*space, 2))) {
            functions.push_back({&f, space});
        }
    }
    std::stable_sort(functions.begin(), functions.end(), [](const Function& a, const Function& b) {
        return std::tie(a.config->bus, a.config->device, a.config->function) <
               std::tie(b.config->bus, b.config->device, b.config->function);
    });

    std::string text = "Machine: " + MachineName(options) + "\n";
    Json list = Json::array();
    for (const Function& f : functions) {
        list.push_back(FunctionJson(f));
    }
    if (show.tree) {
        Tree tree{functions, show, std::vector<bool>(256, false), ""};
        tree.out = "[00]\n";
        tree.Bus(0, "");
        for (unsigned bus = 1; bus < 256; ++bus) {
            bool used = std::any_of(functions.begin(), functions.end(),
                                    [bus](const Function& f) { return f.config->bus == bus; });
            if (used && !tree.reached[bus]) {
                char name[64];
                std::snprintf(name, sizeof name, "[%02x] (no bridge of the machine leads here)\n",
                              bus);
                tree.out += name;
                tree.Bus(bus, "");
            }
        }
        text += tree.out;
    } else {
        for (const Function& f : functions) {
            text += SlotName(f.config->bus, f.config->device, f.config->function) + " " +
                    Describe(f) + "\n";
            if (show.verbose) {
                text += RegisterLines(f, "\t");
            }
        }
    }
    if (show.slot.empty() && show.device.empty()) {
        for (const sim::EisaSlotConfig& e : config.eisa) {
            text += EisaSlotName(e.bus, e.slot) + " Velmar-3 EISA adapter\n";
        }
    }
    Json j = {{"command", "machine show"}, {"machine", MachineName(options)}, {"functions", list}};
    return show.json ? Dump(j) + "\n" : text;
}

}  // namespace tool
