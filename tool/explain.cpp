#include "tool/explain.h"

#include "bus/pci_header.h"
#include "tool/format.h"
#include "tool/hardware_reason.h"
#include "tool/models.h"
#include "tool/slot.h"
#include "velmar3.h"

namespace tool {

namespace {

// The journal's line of an attempt to open the detection device begins so.
constexpr const char* kOpenDetectionDevice = "CreateFileA(\"\\\\.\\NetDTect\"";

// The machine's buses are numbered 0-255: a higher bus number names no function and no
// adapter (never the one whose bus number it has in its low byte).
constexpr uint32_t kLastBus = 0xFF;

const sim::ConfigSpace* QueriedFunction(const sim::Machine& machine, const QueriedAdapter& a) {
    return a.bus > kLastBus
               ? nullptr
               : machine.PciFunction(static_cast<uint8_t>(a.bus), bus::PciSlotDevice(a.slot),
                                     bus::PciSlotFunction(a.slot));
}

const sim::Controller* QueriedController(sim::Machine& machine, const QueriedAdapter& a) {
    if (a.bus > kLastBus) {
        return nullptr;
    }
    return a.busType == VELMAR3_BUS_PCI
               ? machine.PciAdapter(static_cast<uint8_t>(a.bus), bus::PciSlotDevice(a.slot),
                                    bus::PciSlotFunction(a.slot))
               : machine.EisaAdapter(static_cast<uint8_t>(a.bus), static_cast<uint8_t>(a.slot));
}

uint16_t ConfigWord(const sim::ConfigSpace* space, unsigned at) {
    return space ? static_cast<uint16_t>(space->Read(at, 2)) : uint16_t{0xFFFF};
}

// What the library asked of the adapter's configuration space during the call.
struct ConfigSeen {
    bool headerRead = false;  // a read of the header was attempted
    bool headerOk = false;
};

ConfigSeen SeenInConfig(const sim::Machine& machine, size_t begin, const QueriedAdapter& a) {
    ConfigSeen seen;
    const std::vector<sim::ConfigRequestRecord>& requests = machine.configRequests();
    for (size_t i = begin; i < requests.size(); ++i) {
        const sim::ConfigRequestRecord& r = requests[i];
        if (r.bus != a.bus || r.slot != a.slot) {
            continue;
        }
        if (!r.write && r.offset == 0) {
            seen.headerRead = true;
            seen.headerOk = seen.headerOk || r.ok;
        }
    }
    return seen;
}

// The detection device's last refusal in the call, from the journal.
std::string ConfigFailure(const sim::Machine& machine, size_t begin) {
    std::string why = "its configuration header could not be read";
    const std::vector<sim::OsCall>& journal = machine.journal();
    for (size_t i = begin; i < journal.size(); ++i) {
        const sim::OsCall& c = journal[i];
        if (c.call.rfind(kOpenDetectionDevice, 0) == 0 &&
            c.result.rfind("INVALID_HANDLE_VALUE", 0) == 0) {
            why = "the detection device could not be opened (" + c.result.substr(21) + ")";
        } else if (c.call.find(",0x220041,") != std::string::npos && c.result.rfind("0 ", 0) == 0) {
            why =
                "the detection device refused the configuration read (" + c.result.substr(2) + ")";
        }
    }
    return why;
}

// Whether the library went to the hardware during the call: a port access, a configuration
// request, or an attempt to open the detection device for one.  Asking the drivers touches
// none of them.
bool HardwareAsked(const sim::Machine& machine, const CallMarks& marks) {
    const sim::Stats& stats = machine.stats();
    if (stats.port_reads + stats.port_writes != marks.portsBegin ||
        machine.configRequests().size() != marks.configBegin) {
        return true;
    }
    const std::vector<sim::OsCall>& journal = machine.journal();
    for (size_t i = marks.journalBegin; i < journal.size(); ++i) {
        if (journal[i].call.rfind(kOpenDetectionDevice, 0) == 0) {
            return true;
        }
    }
    return false;
}

bool DriverAnswered(const sim::Machine& machine, size_t begin) {
    const std::vector<sim::OsCall>& journal = machine.journal();
    for (size_t i = begin; i < journal.size(); ++i) {
        if (journal[i].call.find(",0x170002,") != std::string::npos &&
            journal[i].result.rfind("1", 0) == 0) {
            return true;
        }
    }
    return false;
}

std::string PciAdapterReason(sim::Machine& machine, const CallMarks& marks, const QueriedAdapter& a,
                             const sim::Controller* controller) {
    ConfigSeen seen = SeenInConfig(machine, marks.configBegin, a);
    if (!seen.headerOk) {
        return ConfigFailure(machine, marks.journalBegin);
    }
    const sim::ConfigSpace* space = QueriedFunction(machine, a);
    uint16_t vendor = ConfigWord(space, 0), device = ConfigWord(space, 2),
             command = ConfigWord(space, 4);
    if (vendor == 0xFFFF) {
        return "no PCI function answers at " + SlotName(a.bus, a.slot) + " (vendor ID 0xFFFF)";
    }
    if (ModelName(vendor, device).empty()) {
        return Hex(vendor, 4) + ":" + Hex(device, 4) + " is not a listed model";
    }
    if ((command & 1) == 0) {
        return "I/O decoding is off (command register " + Hex(command, 4) + ")";
    }
    bool ioBar = false;
    for (unsigned i = 0; space != nullptr && i < space->barCount(); ++i) {
        ioBar = ioBar || (space->Bar(i).implemented && space->Bar(i).io);
    }
    if (!ioBar) {
        return "it has no I/O base address register";
    }
    if (controller == nullptr || controller->observations().serialWrites == 0) {
        return "no controller answers in its I/O range";
    }
    return HardwareReason(controller->observations());
}

}  // namespace

Explanation Explain(sim::Machine& machine, const CallMarks& marks, const QueriedAdapter& a,
                    bool answered, std::optional<uint32_t> phy) {
    if (!answered) {
        return {"query failed", ""};
    }
    if (!phy) {
        return {"not a PHY type code", ""};
    }
    bool pci = a.busType == VELMAR3_BUS_PCI;
    const sim::Controller* controller = QueriedController(machine, a);
    bool serial = controller != nullptr && controller->observations().serialWrites != 0;
    bool headerRead = pci && SeenInConfig(machine, marks.configBegin, a).headerRead;
    if (*phy != VELMAR3_PHY_UNDETERMINED) {
        if (serial || !headerRead) {
            return {serial ? "probed" : "from the driver", ""};
        }
        // The header was read and the adapter's own lines stayed still: the code is the
        // table's only where the table fixes one for the model; any other came from the
        // hardware that answers in the adapter's range.
        const sim::ConfigSpace* space = QueriedFunction(machine, a);
        std::optional<uint32_t> fixed = TableCode(ConfigWord(space, 0), ConfigWord(space, 2));
        return {fixed == phy ? "from the table" : "probed", ""};
    }
    if (!HardwareAsked(machine, marks)) {
        if (DriverAnswered(machine, marks.journalBegin)) {
            return {"undetermined", "a driver answered 99, and the hardware was not probed"};
        }
        if (a.busType == 0) {
            return {"undetermined", "bus type 0 names no adapter: the hardware was not probed"};
        }
    }
    if (pci) {
        return {"undetermined", PciAdapterReason(machine, marks, a, controller)};
    }
    return {"undetermined", serial ? HardwareReason(controller->observations())
                                   : "no controller answers in the slot's I/O range"};
}

}  // namespace tool
