// velmar3 machine show: the PCI functions of a machine as lspci shows a real one -- the
// listing, -v and -vv, -n and -nn, -x and -xxx, -D, -k and the -t tree -- read from
// configuration space as the machine holds it at power-up, and the EISA adapters after
// them.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bus/pci_header.h"
#include "sim/machine.h"
#include "tool/commands.h"
#include "tool/format.h"
#include "tool/machine_load.h"
#include "tool/models.h"
#include "tool/pci_listing.h"
#include "tool/pci_tree.h"
#include "tool/slot.h"

namespace tool {

namespace {

constexpr uint32_t kBusTypeEisa = 2, kBusTypePci = 5;
constexpr uint32_t kEisaSlotShift = 12, kEisaSlotLength = 0x1000;
constexpr unsigned kDriverInstances = 40;  // "\Device\KelVM31" to "\Device\KelVM340"
constexpr char kDriverPrefix[] = "KelVM3";

uint32_t Le32(const uint8_t* at) {
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// A driver instance's pair record has two entries, each naming one adapter it runs:
// bus type, bus, PCI slot number byte, EISA slot and I/O base at 0, 4, 8, 12 and 20.
struct Claim {
    uint32_t busType, bus, slot;  // slot: the PCI slot number byte or the EISA slot
    uint32_t ioBase;              // compared for PCI only
};

bool Describes(const uint8_t* entry, const Claim& c) {
    uint32_t busType = Le32(entry);
    if (busType != c.busType || Le32(entry + 4) != c.bus) {
        return false;
    }
    return busType == kBusTypePci ? Le32(entry + 8) == c.slot && Le32(entry + 20) == c.ioBase
                                  : Le32(entry + 12) == c.slot;
}

// The lowest-numbered driver instance "KelVM3n" whose pair record names the adapter.
std::string Driver(const sim::MachineConfig& config, const Claim& c) {
    for (unsigned n = 1; n <= kDriverInstances; ++n) {
        const std::string name = kDriverPrefix + std::to_string(n);
        for (const sim::DeviceConfig& d : config.devices) {
            if (d.name == name && d.pairRecord &&
                (Describes(d.pairRecord->data(), c) || Describes(d.pairRecord->data() + 36, c))) {
                return name;
            }
        }
    }
    return "";
}

PciFunctionView ViewOf(const sim::MachineConfig& config, const sim::PciFunctionConfig& f,
                       const sim::ConfigSpace& space) {
    PciFunctionView v;
    v.bus = f.bus;
    v.device = f.device;
    v.function = f.function;
    v.bytes = space.bytes();
    uint32_t ioBase = 0;
    bool haveIo = false;
    for (unsigned i = 0; i < space.barCount(); ++i) {
        sim::ConfigSpace::BarDecode bar = space.Bar(i);
        v.sizes[i] = bar.implemented ? bar.size : 0;
        if (bar.implemented && bar.io && !haveIo) {
            ioBase = bar.base;
            haveIo = true;
        }
    }
    v.driver =
        Driver(config, {kBusTypePci, f.bus, bus::PciSlotNumber(f.device, f.function), ioBase});
    return v;
}

Json NullOr(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

Json FunctionJson(const PciFunctionView& f, const sim::PciFunctionConfig& c,
                  const sim::ConfigSpace& s) {
    Json bars = Json::array();
    for (unsigned i = 0; i < s.barCount(); ++i) {
        sim::ConfigSpace::BarDecode bar = s.Bar(i);
        bars.push_back(
            bar.implemented
                ? Json{{"index", i}, {bar.io ? "io" : "memory", bar.base}, {"size", bar.size}}
                : Json(nullptr));
    }
    const uint16_t vendor = ConfigWord(f, bus::kPciVendorIdOffset);
    const uint16_t device = ConfigWord(f, bus::kPciDeviceIdOffset);
    std::string model = ModelName(vendor, device);
    Json j = {{"location", SlotName(c.bus, c.device, c.function)},
              {"bus", c.bus},
              {"device", c.device},
              {"function", c.function},
              {"slot", bus::PciSlotNumber(c.device, c.function)},
              {"vendor_id", vendor},
              {"device_id", device},
              {"model", NullOr(model)},
              {"class", ClassCode(f)},
              {"revision", f.bytes[bus::kPciRevisionOffset]},
              {"header_type", HeaderType(f)},
              {"command", ConfigWord(f, bus::kPciCommandOffset)},
              {"interrupt_line", f.bytes[bus::kPciInterruptLineOffset]},
              {"bars", bars},
              {"adapter", c.adapter.has_value()},
              {"driver", NullOr(f.driver)}};
    if (HeaderType(f) == bus::kPciLayoutBridge) {
        j["primary_bus"] = f.bytes[bus::kPciPrimaryBusOffset];
        j["secondary_bus"] = f.bytes[bus::kPciSecondaryBusOffset];
        j["subordinate_bus"] = f.bytes[bus::kPciSubordinateBusOffset];
        IoWindow w = BridgeIoWindow(f);
        j["io_window"] = w.valid && w.first <= w.last
                             ? Json{{"first", w.first}, {"last", w.last}, {"bits", w.bits}}
                             : Json(nullptr);
    }
    return j;
}

std::string EisaText(const sim::EisaSlotConfig& e, const std::string& driver,
                     const ListingOptions& o) {
    char ports[64];
    std::snprintf(ports, sizeof ports, "\tI/O ports at %04x [size=4K]\n",
                  static_cast<unsigned>(e.slot) << kEisaSlotShift);
    std::string out = EisaSlotName(e.bus, e.slot) + " Velmar-3 EISA adapter\n";
    out += o.verbose > 0 ? ports : "";
    out += (o.verbose > 0 || o.kernel) && !driver.empty()
               ? "\tKernel driver in use: " + driver + "\n"
               : "";
    return out + (o.verbose > 0 || o.hex > 0 ? "\n" : "");
}

}  // namespace

std::string RunMachineShow(const CommonOptions& options, const ShowOptions& show) {
    sim::MachineConfig config = LoadMachine(options);
    SlotSelector slots = ParseSlotSelector(show.slot, "machine show -s");
    IdSelector ids =
        show.device.empty() ? IdSelector{} : ParseIdSelector(show.device, "machine show -d");
    const sim::Machine machine(config);
    struct Entry {
        const sim::PciFunctionConfig* config;
        const sim::ConfigSpace* space;
        PciFunctionView view;
    };
    std::vector<Entry> entries;
    for (const sim::PciFunctionConfig& f : config.pci) {
        const sim::ConfigSpace* space = machine.PciFunction(f.bus, f.device, f.function);
        if (space != nullptr) {
            entries.push_back({&f, space, ViewOf(config, f, *space)});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.view.bus, a.view.device, a.view.function) <
               std::tie(b.view.bus, b.view.device, b.view.function);
    });
    const bool filtered = !show.slot.empty() || !show.device.empty();
    auto chosen = [&](const PciFunctionView& v) {
        return slots.Matches(v.bus, v.device, v.function) &&
               ids.Matches(ConfigWord(v, bus::kPciVendorIdOffset),
                           ConfigWord(v, bus::kPciDeviceIdOffset));
    };

    ListingOptions o{show.verbose, NamingOf(show.numeric), show.domain, show.kernel, show.hex};
    std::string text = "Machine: " + MachineName(options) + "\n";
    Json list = Json::array();
    std::vector<PciFunctionView> views;
    for (const Entry& e : entries) {
        views.push_back(e.view);
        if (chosen(e.view)) {
            list.push_back(FunctionJson(e.view, *e.config, *e.space));
            text += show.tree ? "" : ListFunction(e.view, o);
        }
    }
    if (show.tree) {
        std::function<bool(const PciFunctionView&)> selected;
        if (filtered) {
            selected = chosen;
        }
        text += DrawTree(views, selected, show.verbose > 0, o.naming);
    }
    Json eisa = Json::array();
    if (!filtered) {
        for (const sim::EisaSlotConfig& e : config.eisa) {
            std::string driver = Driver(config, {kBusTypeEisa, e.bus, e.slot, 0});
            text += EisaText(e, driver, o);
            eisa.push_back({{"location", EisaSlotName(e.bus, e.slot)},
                            {"bus", e.bus},
                            {"slot", e.slot},
                            {"io_base", uint32_t{e.slot} << kEisaSlotShift},
                            {"io_length", kEisaSlotLength},
                            {"driver", NullOr(driver)}});
        }
    }
    Json j = {{"command", "machine show"},
              {"machine", MachineName(options)},
              {"functions", list},
              {"eisa", eisa}};
    return show.json ? Dump(j) + "\n" : text;
}

}  // namespace tool
