// velmar3 detect: what a setup script and a configuration tool do together -- the
// enumeration, the card listing, and a PHY query for every adapter found (and for every
// EISA adapter of the machine, which the PCI enumeration cannot find).
#include "bus/eisa.h"
#include "bus/pci_header.h"
#include "tool/commands.h"
#include "tool/errors.h"
#include "tool/finish.h"
#include "tool/format.h"
#include "tool/list_syntax.h"
#include "tool/machine_load.h"
#include "tool/models.h"
#include "tool/numbers.h"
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
bool Enumerated(const std::string& text, const CardListing& cards, const sim::MachineConfig& config,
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
        if (!a.id) {
            for (const sim::PciFunctionConfig& f : config.pci) {
                if (f.bus == a.bus && bus::PciSlotNumber(f.device, f.function) == a.slot) {
                    a.id = static_cast<uint32_t>(f.vendorId) << 16 | f.deviceId;
                }
            }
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
    bool wellFormed = enumeration.text && Enumerated(*enumeration.text, cards, config, adapters);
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
        a.explanation = Explain(session.machine(), session.calls().back().marks,
                                {a.busType, a.bus, a.slot}, a.answer.result != 0, a.phy);
    }
    // Adapters of the card listing that the enumeration's text does not hold.
    size_t leftOut = 0;
    for (const PciCardRecord& r : cards.records) {
        bool found = false;
        for (const Adapter& a : adapters) {
            found = found || (a.busType == kBusTypePci && a.bus == r.Bus && a.slot == r.Slot);
        }
        leftOut += found ? 0 : 1;
    }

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
    Json list = Json::array();
    std::vector<std::vector<std::string>> rows = {
        {"SLOT", "SCRIPT SLOT", "MODEL", "I/O RANGE", "IRQ", "PHY", "MEANING", "REASON"}};
    for (const Adapter& a : adapters) {
        bool pci = a.busType == kBusTypePci;
        Json q = {{"export", "Velmar3GetPhy"},
                  {"args", a.args},
                  {"result", a.answer.result},
                  {"text", a.answer.text ? Json(*a.answer.text) : Json(nullptr)}};
        list.push_back({{"bus_type", a.busType},
                        {"bus", a.bus},
                        {"slot", a.slot},
                        {"id", a.id ? Json(*a.id) : Json(nullptr)},
                        {"io_base", a.ioBase},
                        {"io_length", a.ioLength},
                        {"interrupt", a.interrupt ? Json(*a.interrupt) : Json(nullptr)},
                        {"query", q},
                        {"phy", a.phy ? Json(*a.phy) : Json(nullptr)},
                        {"meaning", a.explanation.meaning},
                        {"reason", a.explanation.reason.empty() ? Json(nullptr)
                                                                : Json(a.explanation.reason)}});
        std::string model = !pci   ? "EISA board"
                            : a.id ? IdsWithName(*a.id >> 16, *a.id & 0xFFFF)
                                   : "?";
        rows.push_back(
            {pci ? SlotName(a.bus, a.slot) : EisaSlotName(a.bus, a.slot), std::to_string(a.slot),
             model, Range(a.ioBase, a.ioLength), a.interrupt ? std::to_string(*a.interrupt) : "-",
             a.phy ? std::to_string(*a.phy) : "-", a.explanation.meaning, a.explanation.reason});
    }
    j["adapters"] = list;

    std::string text =
        "Adapters (PCI: listed by Velmar3FindAdapter; EISA: the slots of the machine file, "
        "which no scan finds)\nPHY: Velmar3GetPhy for each";
    text += device.empty() ? ", no driver device named\n" : ", driver device \"" + device + "\"\n";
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
