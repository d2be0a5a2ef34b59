#include "tool/explain.h"

#include <algorithm>

#include "bus/pci_header.h"
#include "description/eeprom_image.h"
#include "tool/format.h"
#include "tool/models.h"
#include "tool/slot.h"
#include "velmar3.h"

namespace tool {

namespace {

using sim::EepromEvent;
using sim::MdioFrame;

// PHY identifiers that classify, revision bits cleared.
// The journal's line of an attempt to open the detection device begins so.
constexpr const char* kOpenDetectionDevice = "CreateFileA(\"\\\\.\\NetDTect\"";

constexpr uint32_t kListedPhys[] = {0x40005010, 0x40005020, 0x20005C00};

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

std::string PhyReason(const std::vector<MdioFrame>& frames) {
    const MdioFrame* status = nullptr;
    int lowest = 32, highest = -1;
    for (const MdioFrame& f : frames) {
        if (f.read && f.reg == 1) {
            lowest = std::min<int>(lowest, f.phy);
            highest = std::max<int>(highest, f.phy);
            if (f.answered) {
                status = &f;
                break;
            }
        }
    }
    if (highest < 0) {
        return "";
    }
    if (status == nullptr) {
        return "no PHY answered the status read at management addresses " + std::to_string(lowest) +
               "-" + std::to_string(highest);
    }
    std::string at = "the PHY at management address " + std::to_string(status->phy);
    if ((status->data & 1) == 0) {
        return at + " has status " + Hex(status->data, 4) +
               ", without the extended-capability bit (bit 0)";
    }
    uint32_t id = 0;
    bool silent[2] = {};  // the identifier reads of registers 2 and 3 that had no answer
    for (const MdioFrame* f = status + 1; f < frames.data() + frames.size(); ++f) {
        if (f->read && f->phy == status->phy && (f->reg == 2 || f->reg == 3)) {
            // An unanswered read counts as 0 for the library.
            uint32_t half = f->answered ? f->data : 0;
            id |= f->reg == 2 ? half << 16 : half;
            silent[f->reg - 2] = !f->answered;
        }
    }
    id &= ~0xFu;
    if (std::find(std::begin(kListedPhys), std::end(kListedPhys), id) != std::end(kListedPhys)) {
        return "";
    }
    if (silent[0] || silent[1]) {
        return at + " answered the status read but not the identifier read of " +
               (silent[0] && silent[1] ? "registers 2 and 3"
                : silent[0]            ? "register 2"
                                       : "register 3") +
               ": read as 0, the identifier is " + Hex(id, 8) + ", which is not a listed PHY";
    }
    return at + " has identifier " + Hex(id, 8) + ", which is not a listed PHY";
}

std::string MissingNote(unsigned missing) {
    return missing == 0 ? "" : " (" + sim::eeprom::MissingBytesText(missing) + ")";
}

// A select byte or word address the EEPROM did not acknowledge: where a read failed.
bool Refused(const EepromEvent& e) {
    return (e.kind == EepromEvent::Kind::Select || e.kind == EepromEvent::Kind::WordAddress) &&
           !e.acknowledged;
}

// The EEPROM as the library read it: the bytes it was sent, the rest left erased.  A byte
// written to it changes nothing (its contents are write-protected).
std::string EepromReason(const std::vector<EepromEvent>& events) {
    unsigned acknowledged = 0;
    sim::eeprom::Image image;
    image.fill(0xFF);
    for (const EepromEvent& e : events) {
        if (e.kind == EepromEvent::Kind::Data) {
            image[e.address] = e.value;
        } else if (Refused(e)) {
            return std::string("the EEPROM did not acknowledge ") +
                   (e.kind == EepromEvent::Kind::Select ? "the select byte "
                                                        : "the word address ") +
                   Hex(e.value, 2) + " (after " + std::to_string(acknowledged) +
                   " acknowledged bytes)";
        } else if (e.acknowledged) {
            ++acknowledged;
        }
    }
    if (events.empty()) {
        return "nothing on the EEPROM bus acknowledged the select byte";
    }
    sim::eeprom::Inspection r = sim::eeprom::Inspect(image);
    if (!r.nodeAddress) {
        std::string out = "no node-address copy in the EEPROM has a correct check value";
        for (const sim::eeprom::AddressCopy& c : r.copies) {
            if (c.verdict == sim::eeprom::CopyVerdict::BadCheck) {
                out += "; copy at " + Hex(c.offset, 2) + ": stored " + Hex(c.storedCheck, 4) +
                       ", computed " + Hex(c.computedCheck, 4) + MissingNote(c.missing);
            }
        }
        return r.copies.empty() ? "the EEPROM holds no node-address copy" : out;
    }
    const sim::eeprom::Checksum& c = r.checksum;
    switch (c.verdict) {
        case sim::eeprom::ChecksumVerdict::Ok:
            return "";
        case sim::eeprom::ChecksumVerdict::Mismatch:
            return "EEPROM checksum over " + Hex(c.from, 2) + "-" + Hex(c.through, 2) +
                   ": computed " + Hex(c.computed, 4) + ", stored " + Hex(c.stored, 4) +
                   MissingNote(c.missing);
        default:
            return std::string("EEPROM checksum: ") + sim::eeprom::ChecksumVerdictText(c.verdict);
    }
}

// Why the hardware layer failed, in the order adapter initialisation finds out: the EEPROM
// answering at all, the PHY, then the node address and the checksum.
std::string HardwareReason(const sim::Observations& seen) {
    for (const EepromEvent& e : seen.eeprom) {
        if (Refused(e)) {
            return EepromReason(seen.eeprom);
        }
    }
    if (seen.eeprom.empty()) {
        return EepromReason(seen.eeprom);
    }
    std::string phy = PhyReason(seen.mdio);
    if (!phy.empty()) {
        return phy;
    }
    std::string eeprom = EepromReason(seen.eeprom);
    return eeprom.empty() ? "the hardware layer failed for a cause not shown on its buses" : eeprom;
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
