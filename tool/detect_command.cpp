// velmar3 detect: what a setup script and a configuration tool do together -- the
// enumeration, the card listing, and a PHY query for every adapter found (and for every
// EISA adapter of the machine, which the PCI enumeration cannot find).
#include <set>
#include <utility>

#include "bus/eisa.h"
#include "bus/pci_header.h"
#include "tool/commands.h"
#include "tool/errors.h"
#include "tool/explain.h"
#include "tool/finish.h"
#include "tool/format.h"
#include "tool/list_syntax.h"
#include "tool/machine_load.h"
#include "tool/models.h"
#include "tool/numbers.h"
#include "tool/passed_over.h"
#include "tool/records.h"
#include "tool/session.h"
#include "tool/slot.h"
#include "tool/waveform_file.h"
#include "velmar3.h"

namespace tool {

namespace {

constexpr uint32_t kBusTypeEisa = VELMAR3_BUS_EISA;
constexpr uint32_t kBusTypePci = VELMAR3_BUS_PCI;

struct Adapter {
    uint32_t busType = 0, bus = 0, slot = 0;
    std::optional<uint32_t> id;  // PCI: vendor ID << 16 | device ID
    uint32_t ioBase = 0, ioLength = 0;
    std::optional<uint32_t> interrupt;
    std::vector<std::string> args;  // of the PHY query
    SetupAnswer answer;
    std::optional<uint32_t> phy;
    Explanation explanation;
};

std::optional<uint32_t> PhyCode(const SetupAnswer& answer) {
    if (answer.result == 0 || !answer.text) {
        return std::nullopt;
    }
    return TextNumber(*answer.text);
}

// The adapters the enumeration listed, with the card listing's identity for each.
bool Enumerated(const std::string& text, const CardListing& cards, const sim::Machine& machine,
                std::vector<Adapter>& out) {
    std::optional<std::vector<std::string>> items = ParseList(text);
    if (!items) {
        return false;
    }
    for (const std::string& item : *items) {
        std::optional<std::vector<std::string>> e = ParseList(item);
        if (!e || e->size() != 7) {
            return false;
        }
        Adapter a;
        uint32_t n[7] = {};
        for (size_t i : {0, 1, 3, 4, 5, 6}) {
            // The I/O base, length and interrupt come as %d writes them: a base from
            // 0x80000000 up is negative.
            std::optional<uint32_t> number =
                i >= 4 ? SignedTextNumber((*e)[i]) : TextNumber((*e)[i]);
            if (!number) {
                return false;
            }
            n[i] = *number;
        }
        a.bus = n[0];
        a.slot = n[1];
        a.busType = n[3];
        a.ioBase = n[4];
        a.ioLength = n[5];
        a.interrupt = n[6];
        for (const PciCardRecord& r : cards.records) {
            if (r.Bus == a.bus && r.Slot == a.slot) {
                a.id = r.Id;
            }
        }
        // Not in the card listing: the IDs as the function's configuration space holds them.
        const sim::ConfigSpace* space =
            a.bus <= 0xFF
                ? machine.PciFunction(static_cast<uint8_t>(a.bus), bus::PciSlotDevice(a.slot),
                                      bus::PciSlotFunction(a.slot))
                : nullptr;
        if (!a.id && space != nullptr) {
            a.id = space->Read(bus::kPciVendorIdOffset, 2) << 16 |
                   space->Read(bus::kPciDeviceIdOffset, 2);
        }
        // The setup script passes the list's own texts on.
        a.args = {"", (*e)[0], (*e)[3], (*e)[1], (*e)[4]};
        out.push_back(a);
    }
    return true;
}

std::string Range(uint32_t base, uint32_t length) {
    return length == 0 ? Hex(base) : Hex(base) + "-" + Hex(uint64_t{base} + length - 1);
}

void Check(bool ok, const std::string& error) {
    if (!ok) {
        throw RunFailed(error);
    }
}

}  // namespace

std::string RunDetect(const CommonOptions& options, const std::string& deviceOption,
                      bool deviceGiven) {
    sim::MachineConfig config = LoadMachine(options);
    std::string device = deviceOption;
    if (!deviceGiven) {
        device = config.devices.empty() ? "" : config.devices.front().name;
    }
    Session session(config, options.trace);
    WaveformFile waves(options, session.machine());
    std::string error;

    SetupAnswer enumeration;
    Check(session.FindAdapter({}, enumeration, error), error);
    CardListing cards;
    Check(session.FindPciCards(cards, error), error);

    std::vector<Adapter> adapters;
    bool wellFormed =
        enumeration.text && Enumerated(*enumeration.text, cards, session.machine(), adapters);
    const CallFacts enumerationFacts = session.calls().front().facts;
    for (const sim::EisaSlotConfig& slot : config.eisa) {
        Adapter a;
        a.busType = kBusTypeEisa;
        a.bus = slot.bus;
        a.slot = slot.slot;
        a.ioBase = bus::EisaSlotIoBase(slot.slot);
        a.ioLength = 1u << bus::kEisaSlotShift;
        a.args = {"", std::to_string(slot.bus), std::to_string(kBusTypeEisa),
                  std::to_string(slot.slot)};
        adapters.push_back(a);
    }
    for (Adapter& a : adapters) {
        a.args[0] = device;
        Check(session.GetPhy(a.args, a.answer, error), error);
        a.phy = PhyCode(a.answer);
        a.explanation =
            Explain(session.machine(), session.calls().back().facts, a.answer.result != 0, a.phy);
    }
    // Adapters of the card listing that the enumeration's text does not hold.
    std::set<std::pair<uint32_t, uint32_t>> listed, cardsOnly;
    for (const Adapter& a : adapters) {
        if (a.busType == kBusTypePci) {
            listed.insert({a.bus, a.slot});
        }
    }
    for (const PciCardRecord& r : cards.records) {
        if (listed.count({r.Bus, r.Slot}) == 0) {
            cardsOnly.insert({r.Bus, r.Slot});
        }
    }
    const size_t leftOut = cardsOnly.size();
    const std::string detection = enumerationFacts.DetectionProblem();
    const std::vector<PassedOver> passedOver =
        PassedOverBy(session.machine(), enumerationFacts, listed, cardsOnly);

    Json j = Json::object();
    j["command"] = "detect";
    j["device"] = device;
    j["enumeration"] = {{"export", "Velmar3FindAdapter"},
                        {"result", enumeration.result},
                        {"text", enumeration.text ? Json(*enumeration.text) : Json(nullptr)}};
    Json records = Json::array();
    for (const PciCardRecord& r : cards.records) {
        records.push_back(CardJson(r));
    }
    j["cards"] = {{"export", "Velmar3FindPciCards"}, {"count", cards.count}, {"records", records}};
    if (!wellFormed) {
        j["enumeration_problem"] = "the text is not a list of adapters";
    }
    j["left_out"] = leftOut;
    j["detection_device_problem"] = detection.empty() ? Json(nullptr) : Json(detection);
    Json list = Json::array();
    std::vector<std::vector<std::string>> rows = {
        {"SLOT", "SCRIPT SLOT", "MODEL", "I/O RANGE", "IRQ", "PHY", "MEANING", "REASON"}};
    for (const Adapter& a : adapters) {
        bool pci = a.busType == kBusTypePci;
        Json q = {{"export", "Velmar3GetPhy"},
                  {"args", a.args},
                  {"result", a.answer.result},
                  {"text", a.answer.text ? Json(*a.answer.text) : Json(nullptr)}};
        std::string location = pci ? SlotName(a.bus, a.slot) : EisaSlotName(a.bus, a.slot);
        list.push_back(
            {{"location", location},
             {"bus_type", a.busType},
             {"bus", a.bus},
             {"slot", a.slot},
             {"id", a.id ? Json(*a.id) : Json(nullptr)},
             {"io_base", a.ioBase},
             {"io_length", a.ioLength},
             {"interrupt", a.interrupt ? Json(*a.interrupt) : Json(nullptr)},
             {"query", q},
             {"phy", a.phy ? Json(*a.phy) : Json(nullptr)},
             {"meaning", a.explanation.meaning},
             {"reason", a.explanation.reason.empty() ? Json(nullptr) : Json(a.explanation.reason)},
             {"notes", a.explanation.notes}});
        std::string model = !pci   ? "EISA board"
                            : a.id ? IdsWithName(*a.id >> 16, *a.id & 0xFFFF)
                                   : "?";
        std::string said = a.explanation.reason;
        for (const std::string& note : a.explanation.notes) {
            said += (said.empty() ? "" : "; ") + note;
        }
        rows.push_back({location, std::to_string(a.slot), model, Range(a.ioBase, a.ioLength),
                        a.interrupt ? std::to_string(*a.interrupt) : "-",
                        a.phy ? std::to_string(*a.phy) : "-", a.explanation.meaning, said});
    }
    j["adapters"] = list;
    Json passed = Json::array();
    std::vector<std::vector<std::string>> passedRows = {{"SLOT", "ID", "WHY"}};
    for (const PassedOver& p : passedOver) {
        const sim::PciFunctionConfig& f = *p.function;
        const sim::ConfigSpace& space = *session.machine().PciFunction(f.bus, f.device, f.function);
        const uint32_t vendor = space.Read(bus::kPciVendorIdOffset, 2),
                       deviceId = space.Read(bus::kPciDeviceIdOffset, 2);
        passed.push_back({{"location", SlotName(f.bus, f.device, f.function)},
                          {"bus", f.bus},
                          {"slot", bus::PciSlotNumber(f.device, f.function)},
                          {"id", vendor << 16 | deviceId},
                          {"listed", p.listed},
                          {"reasons", p.reasons}});
        for (size_t i = 0; i < p.reasons.size(); ++i) {
            passedRows.push_back({i == 0 ? SlotName(f.bus, f.device, f.function) : "",
                                  i == 0 ? IdsWithName(vendor, deviceId) : "", p.reasons[i]});
        }
    }
    j["passed_over"] = passed;

    std::string text =
        "Adapters (PCI: listed by Velmar3FindAdapter; EISA: the slots of the machine file, "
        "which no scan finds)\nPHY: Velmar3GetPhy for each";
    text += device.empty() ? ", no driver device named\n" : ", driver device \"" + device + "\"\n";
    if (!detection.empty()) {
        text += "Detection device: " + detection + ": the scan read no PCI function\n";
    }
    text += adapters.empty() ? "  none\n" : Table(rows, 2);
    if (!wellFormed) {
        text += "  (the enumeration's text is not a list of adapters)\n";
    }
    if (leftOut != 0) {
        // The shortest item takes 59 characters and a separator: no room for one more.
        bool full = enumeration.text && enumeration.text->size() + 60 > 1023;
        text += "  " + std::to_string(leftOut) +
                (leftOut == 1 ? " adapter of the card listing is"
                              : " adapters of the card listing are") +
                " left out of the list text" +
                (full ? " (it is full: it holds at most 1023 characters)\n" : "\n");
    }
    text += "\nPassed over by the scan: ";
    text += passedOver.empty() ? "none\n"
                               : std::to_string(passedOver.size()) +
                                     (passedOver.size() == 1 ? " function\n" : " functions\n") +
                                     Table(passedRows, 2);
    text += "\nPCI card listing (Velmar3FindPciCards): " + std::to_string(cards.count) +
            (cards.count == 1 ? " record\n" : " records\n");
    if (!cards.records.empty()) {
        text += CardTable(cards.records, 2);
    }
    text += "\nSetup-script texts\n";
    std::vector<std::vector<std::string>> scriptTexts = {
        {CallText("Velmar3FindAdapter", {}),
         enumeration.text ? *enumeration.text : "(none, result 0)"}};
    for (const Adapter& a : adapters) {
        scriptTexts.push_back({CallText("Velmar3GetPhy", a.args),
                               a.answer.text ? *a.answer.text : "(none, result 0)"});
    }
    text += Table(scriptTexts, 2) + "\n";
    waves.Write();
    return Finish(options, session, j, text, true);
}

}  // namespace tool
