// velmar3 machine check FILE: whether a machine file loads, what it holds, and what in it
// the library will never see.
#include <cstdio>

#include "bus/pci_header.h"
#include "description/machine_file.h"
#include "sim/machine.h"
#include "sim/pci_bridge.h"
#include "tool/commands.h"
#include "tool/errors.h"
#include "tool/format.h"
#include "tool/json_lines.h"
#include "tool/machine_load.h"
#include "tool/models.h"
#include "tool/slot.h"

namespace tool {

namespace {

std::string Count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* DetectionText(sim::DetectionDevice d) {
    switch (d) {
        case sim::DetectionDevice::Present:
            return "present";
        case sim::DetectionDevice::Missing:
            return "missing";
        case sim::DetectionDevice::Refuses:
            return "refuses";
    }
    return "?";
}

struct Warning {
    std::string path;
    std::string text;
};

struct IoRange {
    uint32_t first = 0, last = 0;
    std::string path, what;
};

std::string RangeText(uint32_t first, uint32_t last) {
    return Hex(first) + "-" + Hex(last);
}

void PciWarnings(const sim::MachineConfig& config, const sim::Machine& machine,
                 std::vector<Warning>& out, std::vector<IoRange>& ranges) {
    for (size_t i = 0; i < config.pci.size(); ++i) {
        const sim::PciFunctionConfig& f = config.pci[i];
        std::string path = "/pci/" + std::to_string(i);
        const sim::ConfigSpace& space = *machine.PciFunction(f.bus, f.device, f.function);
        // The IDs as the library reads them: the file's, with its "config" bytes laid over.
        const uint16_t vendor = static_cast<uint16_t>(space.Read(bus::kPciVendorIdOffset, 2));
        const uint16_t device = static_cast<uint16_t>(space.Read(bus::kPciDeviceIdOffset, 2));
        bool family = !ModelName(vendor, device).empty();
        std::string name = SlotName(f.bus, f.device, f.function);
        for (unsigned b = 0; b < space.barCount(); ++b) {
            sim::ConfigSpace::BarDecode bar = space.Bar(b);
            if (bar.implemented && bar.io && bar.size != 0) {
                ranges.push_back({bar.base, bar.base + bar.size - 1,
                                  path + "/bars/" + std::to_string(b),
                                  name + " BAR " + std::to_string(b)});
            }
        }
        if (!family && !f.adapter) {
            continue;
        }
        if (f.bus >= bus::kPciBusCount) {
            out.push_back({path, name + ": bus " + std::to_string(f.bus) +
                                     " lies beyond the buses the scan reaches (0-31)"});
        }
        for (unsigned lower = 0; lower < f.function; ++lower) {
            const sim::ConfigSpace* below =
                machine.PciFunction(f.bus, f.device, static_cast<uint8_t>(lower));
            if (below == nullptr) {
                out.push_back({path, name + ": function " + std::to_string(lower) +
                                         " of the device is absent, and the scan leaves a device "
                                         "at its first absent function"});
                break;
            }
            if (below->Read(bus::kPciVendorIdOffset, 2) == bus::kPciNoFunction) {
                out.push_back({path, name + ": function " + std::to_string(lower) +
                                         " of the device reads vendor ID 0xFFFF, and the scan "
                                         "leaves a device at the first function that reads so"});
                break;
            }
        }
        if (!family) {
            out.push_back({path, name + ": " + IdsWithName(vendor, device) +
                                     " is not a listed model: its adapter is never probed"});
        } else if (!f.adapter) {
            out.push_back({path, name + ": no \"adapter\" block: no controller decodes its I/O "
                                        "range, and its PHY code is 99 unless the table fixes it"});
        }
        if ((space.command() & 1) == 0) {
            // The table's code comes before the I/O-enable test; the scan needs I/O decoding.
            std::optional<uint32_t> fixed = TableCode(vendor, device);
            out.push_back({path, name + ": I/O decoding is off (command register " +
                                     Hex(space.command(), 4) + "): " +
                                     (fixed ? "the scan leaves it out; its PHY query still "
                                              "answers " +
                                                  std::to_string(*fixed) + ", from the table"
                                            : std::string("the PHY query answers 99 for it"))});
        }
    }
}

std::string BridgeName(const sim::BridgePaths::Bridge& b) {
    return SlotName(b.bus, b.device, b.function);
}

// The bridges on one bus and the buses each forwards.
std::string BridgesOn(const sim::BridgePaths& paths, uint32_t bus) {
    std::string list;
    for (const sim::BridgePaths::Bridge& b : paths.bridges()) {
        if (b.bus == bus) {
            list += (list.empty() ? "" : ", ") + BridgeName(b) + " forwards buses " +
                    std::to_string(sim::bridge::SecondaryBus(*b.space)) + "-" +
                    std::to_string(sim::bridge::SubordinateBus(*b.space));
        }
    }
    return list.empty() ? "no bridge sits on bus " + std::to_string(bus) : list;
}

// Why no configuration request reaches a bus: where it stops, and the ranges there.
std::string StrandedText(const sim::BridgePaths& paths, uint32_t bus) {
    const sim::BridgePaths::Path p = paths.Find(bus);
    std::string text = "no configuration request reaches bus " + std::to_string(bus) + ": ";
    if (p.count > 0) {
        text += "it crosses";
        for (unsigned i = 0; i < p.count; ++i) {
            text += (i == 0 ? " " : ", ") + BridgeName(*p.hops[i]);
        }
        text += " to bus " + std::to_string(p.last) + ", where ";
    } else {
        text += "on bus " + std::to_string(p.last) + " ";
    }
    if (p.loops) {
        return text + "a bridge that claims it leads back to a bus it came through (" +
               BridgesOn(paths, p.last) + ")";
    }
    return text + "no bridge's secondary..subordinate range covers it (" +
           BridgesOn(paths, p.last) + ")";
}

// Configuration requests reach a bus through the bridges that claim it (Bridge Arch. 1.1,
// 3.1.2); a port access must also cross each of them (3.2.5.6, 4.2).
void BridgeWarnings(const sim::MachineConfig& config, const sim::Machine& machine,
                    std::vector<Warning>& out) {
    const sim::BridgePaths& paths = machine.bridgePaths();
    for (size_t i = 0; i < config.pci.size(); ++i) {
        const sim::PciFunctionConfig& f = config.pci[i];
        const std::string path = "/pci/" + std::to_string(i);
        const std::string name = SlotName(f.bus, f.device, f.function);
        const sim::BridgePaths::Path p = paths.Find(f.bus);
        if (!p.reached) {
            out.push_back({path, name + ": " + StrandedText(paths, f.bus)});
        }
        if (!f.adapter) {
            continue;
        }
        const sim::ConfigSpace& space = *machine.PciFunction(f.bus, f.device, f.function);
        for (unsigned b = 0; b < space.barCount(); ++b) {
            const sim::ConfigSpace::BarDecode bar = space.Bar(b);
            if (!bar.implemented || !bar.io || bar.size == 0) {
                continue;
            }
            const uint64_t first = bar.base, last = first + bar.size - 1;
            std::string why;
            if (!p.reached) {
                why = "no configuration request reaches bus " + std::to_string(f.bus) + " either";
            }
            for (unsigned h = 0; p.reached && h < p.count; ++h) {
                const sim::ConfigSpace& bridge = *p.hops[h]->space;
                const sim::bridge::IoWindow w = sim::bridge::Window(bridge);
                std::string problem;
                if (!sim::bridge::IoForwardingOn(bridge)) {
                    problem = "has I/O space enable off (command register " +
                              Hex(bridge.command(), 4) + ")";
                } else if (w.closed()) {
                    problem = "has its I/O window closed";
                } else if (w.base > first || w.limit < last) {
                    // A file's I/O BAR (256 bytes at most) lies in one 4 KiB block.
                    problem = "has the I/O window " + RangeText(w.base, w.limit) +
                              ", which does not cover it";
                }
                if (!problem.empty()) {
                    why += (why.empty() ? "" : "; ") + std::string("bridge ") +
                           BridgeName(*p.hops[h]) + " " + problem;
                }
            }
            if (!why.empty()) {
                out.push_back({path + "/bars/" + std::to_string(b),
                               name + " BAR " + std::to_string(b) + ": no port access reaches " +
                                   "its I/O range " +
                                   RangeText(bar.base, static_cast<uint32_t>(last)) + ": " + why});
            }
        }
    }
}

// PCI ports only: EISA slots decode their own slot's space, apart from the PCI ranges.
void OverlapWarnings(const std::vector<IoRange>& ranges, std::vector<Warning>& out) {
    for (size_t a = 0; a < ranges.size(); ++a) {
        for (size_t b = 0; b < a; ++b) {
            if (ranges[a].first <= ranges[b].last && ranges[b].first <= ranges[a].last) {
                out.push_back({ranges[a].path, ranges[a].what + ": I/O range " +
                                                   RangeText(ranges[a].first, ranges[a].last) +
                                                   " overlaps " + ranges[b].what + " (" +
                                                   RangeText(ranges[b].first, ranges[b].last) +
                                                   ")"});
                break;
            }
        }
    }
}

}  // namespace

std::string RunMachineCheck(const std::string& path, bool json) {
    std::string text = ReadFile(path);
    const std::string name = InputName(path);
    sim::MachineConfig config;
    std::string error;
    if (!description::ParseMachine(text, name, config, error)) {
        throw BadInput(error);
    }
    const sim::Machine machine(config);
    std::vector<Warning> warnings;
    if (config.detectionDevice != sim::DetectionDevice::Present) {
        warnings.push_back(
            {"/detection_device",
             std::string("the detection device ") +
                 (config.detectionDevice == sim::DetectionDevice::Missing
                      ? "is missing: its open fails (error 2)"
                      : "refuses every configuration request") +
                 ", so the scan reads no PCI function and finds no adapter, and a PHY query for "
                 "a PCI adapter answers 99 unless a driver answers for it"});
    }
    std::vector<IoRange> ranges;
    PciWarnings(config, machine, warnings, ranges);
    BridgeWarnings(config, machine, warnings);
    OverlapWarnings(ranges, warnings);
    std::map<std::string, int> lines = ValueLines(text);
    Json warningsJson = Json::array();
    std::string warningsText;
    for (const Warning& w : warnings) {
        auto at = lines.find(w.path);
        int line = at == lines.end() ? 0 : at->second;
        warningsJson.push_back({{"path", w.path}, {"line", line}, {"warning", w.text}});
        warningsText +=
            "warning: " + name + ":" + std::to_string(line) + ": " + w.path + ": " + w.text + "\n";
    }
    size_t adapters = 0;
    for (const sim::PciFunctionConfig& f : config.pci) {
        adapters += f.adapter ? 1 : 0;
    }
    if (json) {
        Json j = {{"check", "ok"},
                  {"pci_functions", config.pci.size()},
                  {"pci_adapters", adapters},
                  {"eisa_adapters", config.eisa.size()},
                  {"devices", config.devices.size()},
                  {"dos_names", config.dosNames.size()},
                  {"detection_device", DetectionText(config.detectionDevice)},
                  {"warnings", warningsJson}};
        return Dump(j) + "\n";
    }
    return "ok: " + name + ": " + Count(config.pci.size(), "PCI function", "PCI functions") + " (" +
           std::to_string(adapters) + " with an adapter" + "), " +
           Count(config.eisa.size(), "EISA adapter", "EISA adapters") + ", " +
           Count(config.devices.size(), "driver device", "driver devices") + ", detection device " +
           DetectionText(config.detectionDevice) + "\n" + warningsText;
}

}  // namespace tool
