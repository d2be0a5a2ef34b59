#include "tool/explain.h"

#include "bus/pci_registers.h"
#include "tool/format.h"
#include "tool/hardware_reason.h"
#include "tool/io_ranges.h"
#include "tool/models.h"
#include "tool/slot.h"
#include "velmar3.h"

namespace tool {

namespace {

// Velmar3GetPhy's arguments that carry the adapter's place.
constexpr size_t kArgBus = 1, kArgSlot = 3;
constexpr uint32_t kLastSlotByte = 0xFF;

uint16_t ConfigWord(const sim::ConfigSpace* space, unsigned at) {
    return space ? static_cast<uint16_t>(space->Read(at, 2)) : bus::kPciNoFunction;
}

// The configuration space the header read reached, as it stands.
const sim::ConfigSpace* Reached(const sim::Machine& machine, const sim::ConfigRequestRecord& r) {
    const sim::PciFunctionConfig* f = FunctionAt(machine, r.bus, r.device, r.function);
    return r.reached && f != nullptr ? machine.PciFunction(f->bus, f->device, f->function)
                                     : nullptr;
}

std::string RequestText(const sim::ConfigRequestRecord& r) {
    std::string what = r.offset == 0 && r.length == bus::kPciHeaderLength
                           ? RequestLocation(r) + "'s header"
                           : std::to_string(r.length) + " bytes at offset " + Hex(r.offset, 2) +
                                 " of " + RequestLocation(r);
    return std::string("the configuration ") + (r.write ? "write" : "read") + " of " + what;
}

// A request of the call that failed or moved less than it asked for, on a function that
// was there to take it.
std::string FailedRequest(const CallFacts& facts) {
    for (const sim::ConfigRequestRecord& r : facts.requests) {
        if (!r.ok) {
            return RequestText(r) + " failed (error=" + std::to_string(r.error) + ")";
        }
        if (r.reached && r.transferred < r.length) {
            return RequestText(r) + " moved only " + std::to_string(r.transferred) + " of " +
                   std::to_string(r.length) + " bytes";
        }
    }
    return "";
}

std::string Plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The port reads that failed and the line violations counted: what went wrong on the way,
// before anything the buses carried can be read as the EEPROM's or the PHY's own.
std::string AccessTrouble(const CallFacts& facts) {
    std::string out;
    for (const sim::FailedPortRead& r : facts.failedPortReads) {
        out += (out.empty() ? "" : "; ") + std::string("port read ") + std::to_string(r.number) +
               " of the run (" + Plural(r.width, "byte", "bytes") + " at port " + Hex(r.port, 4) +
               ") failed, leaving the library's variable as it was";
    }
    if (facts.eepromLineViolations + facts.mgmtLineViolations != 0) {
        std::string counted;
        if (facts.eepromLineViolations != 0) {
            counted = Plural(facts.eepromLineViolations, "line violation", "line violations") +
                      " on the EEPROM bus";
        }
        if (facts.mgmtLineViolations != 0) {
            counted += (counted.empty() ? "" : " and ") +
                       Plural(facts.mgmtLineViolations, "line violation", "line violations") +
                       " on the management bus";
        }
        out += (out.empty() ? "" : "; ") + std::string("the machine counted ") + counted;
    }
    return out;
}

// The controller whose lines the call drove: the queried function's own if it was driven,
// else the first.
const DrivenController* Answering(const CallFacts& facts, const sim::ConfigRequestRecord* header) {
    for (const DrivenController& d : facts.driven) {
        if (header != nullptr && d.pci && d.bus == header->bus && d.device == header->device &&
            d.function == header->function) {
            return &d;
        }
    }
    return facts.driven.empty() ? nullptr : &facts.driven.front();
}

// The hardware's own reason, after what went wrong on the way there.
std::string HardwareCause(const CallFacts& facts, const DrivenController* answering,
                          const std::string& nothing) {
    std::string trouble = AccessTrouble(facts);
    std::string buses = answering ? HardwareReason(answering->controller->observations()) : nothing;
    if (trouble.empty()) {
        return buses;
    }
    return trouble + "; what the buses then carried: " + buses;
}

std::string PciReason(const sim::Machine& machine, const CallFacts& facts,
                      const sim::ConfigRequestRecord* header, const DrivenController* answering) {
    std::string detection = facts.DetectionProblem();
    if (!detection.empty()) {
        return "the detection device " + detection;
    }
    std::string failed = FailedRequest(facts);
    if (!failed.empty()) {
        return failed;
    }
    if (header == nullptr) {
        return "its configuration header was not read";
    }
    const sim::ConfigSpace* space = Reached(machine, *header);
    uint16_t vendor = ConfigWord(space, bus::kPciVendorIdOffset),
             device = ConfigWord(space, bus::kPciDeviceIdOffset),
             command = ConfigWord(space, bus::kPciCommandOffset);
    if (vendor == bus::kPciNoFunction) {
        return "no PCI function answers at " + RequestLocation(*header) + " (vendor ID 0xFFFF)" +
               (header->transferred == 0 ? ": the request moved no byte, no bus " +
                                               std::to_string(header->bus) + " answers"
                                         : "");
    }
    if (ModelName(vendor, device).empty()) {
        return Hex(vendor, 4) + ":" + Hex(device, 4) + " is not a listed model";
    }
    if ((command & bus::kPciCommandIoEnable) == 0) {
        return "I/O decoding is off (command register " + Hex(command, 4) + ")";
    }
    bool ioBar = false;
    for (unsigned i = 0; i < space->barCount(); ++i) {
        ioBar = ioBar || (space->Bar(i).implemented && space->Bar(i).io);
    }
    if (!ioBar) {
        return "it has no I/O base address register";
    }
    return HardwareCause(facts, answering, "no controller answers in its I/O range");
}

// The library's numbers beside the argument texts they came from.
void NumberNotes(const std::vector<std::string>& args, const sim::ConfigRequestRecord& header,
                 std::vector<std::string>& notes) {
    if (args.size() > kArgBus && args[kArgBus] != std::to_string(header.bus)) {
        notes.push_back("bus \"" + args[kArgBus] + "\" was read as " + std::to_string(header.bus));
    }
    bool differs = args.size() > kArgSlot && args[kArgSlot] != std::to_string(header.slot);
    if (differs || header.slot > kLastSlotByte) {
        std::string slot =
            differs ? "slot \"" + args[kArgSlot] + "\" was read as " + std::to_string(header.slot)
                    : "slot " + std::to_string(header.slot);
        notes.push_back(slot +
                        (header.slot > kLastSlotByte
                             ? " (" + Hex(header.slot) + ", more than a slot number byte)"
                             : "") +
                        ": its configuration request reached " + RequestLocation(header));
    }
}

bool Same(const DrivenController& d, uint32_t bus, uint32_t device, uint32_t function) {
    return d.pci && d.bus == bus && d.device == device && d.function == function;
}

// Functions that take ports of the queried one's range first, and another function's
// controller answering the accesses meant for it.
void OverlapNotes(const sim::Machine& machine, const sim::ConfigRequestRecord* header,
                  const DrivenController* answering, std::vector<std::string>& notes) {
    if (header == nullptr) {
        return;
    }
    const std::string queried = RequestLocation(*header);
    const sim::PciFunctionConfig* f =
        FunctionAt(machine, header->bus, header->device, header->function);
    bool answerTold = false;
    for (const Shadow& s : f != nullptr ? ShadowsOf(machine, *f) : std::vector<Shadow>{}) {
        const std::string by = SlotName(s.by->bus, s.by->device, s.by->function);
        std::string note = by + "'s I/O range " + RangeText(s.theirs) + " overlaps " + queried +
                           "'s (" + RangeText(s.mine) + ") and decodes those ports first";
        if (answering != nullptr && Same(*answering, s.by->bus, s.by->device, s.by->function)) {
            note += ": the library's accesses for " + queried + " reached " + by +
                    "'s controller, and the answer is " + by + "'s";
            answerTold = true;
        }
        notes.push_back(note);
    }
    if (!answerTold && answering != nullptr &&
        !Same(*answering, header->bus, header->device, header->function)) {
        notes.push_back("the library's accesses for " + queried + " reached " +
                        answering->location + "'s controller, and the answer is " +
                        answering->location + "'s");
    }
}

// PHY kind 1 from the data line alone: no read frame went out, and the line rests low with
// nothing driving it.
void StuckLineNote(const DrivenController* answering, std::optional<uint32_t> phy,
                   std::vector<std::string>& notes) {
    if (answering == nullptr || phy != VELMAR3_PHY_KIND1) {
        return;
    }
    const sim::Controller& c = *answering->controller;
    for (const sim::MdioFrame& f : c.observations().mdio) {
        if (f.read) {
            return;
        }
    }
    bool undriven =
        (c.serialIo() & sim::serial_io::kMgmtDriveEnable) == 0 && !c.mdio().phyDriving();
    if (undriven && !c.mgmtDataLine()) {
        notes.push_back(
            "no read frame was sent: the management data line rests at 0 with nothing driving "
            "it, which the library takes as PHY kind 1 before any frame; code 1 tells of a stuck "
            "line, not of a PHY that answered");
    }
}

bool DriverAnswered(const CallFacts& facts) {
    for (const sim::DriverRequest& r : facts.driverRequests) {
        if (r.error == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

Explanation Explain(const sim::Machine& machine, const CallFacts& facts, bool answered,
                    std::optional<uint32_t> phy, const std::vector<std::string>* args) {
    Explanation e;
    if (!answered) {
        e.meaning = "query failed";
        return e;
    }
    if (!phy) {
        e.meaning = "not a PHY type code";
        return e;
    }
    const sim::ConfigRequestRecord* header = facts.HeaderRead();
    const DrivenController* answering = Answering(facts, header);
    if (header != nullptr && args != nullptr) {
        NumberNotes(*args, *header, e.notes);
    }
    OverlapNotes(machine, header, answering, e.notes);
    if (*phy != VELMAR3_PHY_UNDETERMINED) {
        StuckLineNote(answering, phy, e.notes);
        if (answering != nullptr) {
            e.meaning = "probed";
        } else if (header == nullptr) {
            e.meaning = "from the driver";
        } else {
            // The header was read and no serial line moved: the code is the table's only
            // where the table fixes one for the model.
            const sim::ConfigSpace* space = Reached(machine, *header);
            std::optional<uint32_t> fixed = TableCode(ConfigWord(space, bus::kPciVendorIdOffset),
                                                      ConfigWord(space, bus::kPciDeviceIdOffset));
            e.meaning = fixed == phy ? "from the table" : "probed";
        }
        return e;
    }
    e.meaning = "undetermined";
    if (!facts.HardwareAsked()) {
        e.reason = DriverAnswered(facts)
                       ? "a driver answered 99, and the hardware was not probed"
                       : "bus type 0 names no adapter: the hardware was not probed";
        return e;
    }
    bool pci = header != nullptr || !facts.detectionOpens.empty() || !facts.requests.empty() ||
               !facts.refusedRequests.empty();
    e.reason =
        pci ? PciReason(machine, facts, header, answering)
            : HardwareCause(facts, answering, "no controller answers in the slot's I/O range");
    return e;
}

}  // namespace tool
