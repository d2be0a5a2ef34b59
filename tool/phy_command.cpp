// velmar3 phy -s bb:dd.f: the PHYs on one adapter's management bus, as mii-tool -v shows
// them.  The frames are sent by the library's own MII layer, bound to the simulated
// adapter's I/O range through the hardware layer's service table.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "hw/dio.h"
#include "hw/mii.h"
#include "hw/serial_lines.h"
#include "hw/services.h"
#include "setup/null_services.h"
#include "tool/commands.h"
#include "tool/errors.h"
#include "tool/format.h"
#include "tool/machine_load.h"
#include "tool/models.h"
#include "tool/pci_pick.h"
#include "tool/slot.h"
#include "velmar3.h"

namespace tool {

namespace {

// The machine the service routines reach: set only for the length of one RunPhy.
sim::Machine* gMachine = nullptr;
uint32_t gBus = 0;

uint32_t ReadPort(uint32_t port, unsigned width) {
    uint32_t value = 0;
    gMachine->ReadPort(VELMAR3_BUS_PCI, gBus, port, width, &value);
    return value;
}
uint8_t ReadUchar(uint32_t port) {
    return static_cast<uint8_t>(ReadPort(port, 1));
}
uint16_t ReadUshort(uint32_t port) {
    return static_cast<uint16_t>(ReadPort(port, 2));
}
uint32_t ReadUlong(uint32_t port) {
    return ReadPort(port, 4);
}
uint32_t WriteUchar(uint32_t port, uint32_t v) {
    return gMachine->WritePort(VELMAR3_BUS_PCI, gBus, port, 1, v);
}
uint32_t WriteUshort(uint32_t port, uint32_t v) {
    return gMachine->WritePort(VELMAR3_BUS_PCI, gBus, port, 2, v);
}
uint32_t WriteUlong(uint32_t port, uint32_t v) {
    return gMachine->WritePort(VELMAR3_BUS_PCI, gBus, port, 4, v);
}

// The timer and delay slots hold the routines the library itself puts there.
constexpr hw::HwServices kServices = {
    ReadUchar,  WriteUchar,          ReadUshort,          WriteUshort,        ReadUlong,
    WriteUlong, setup::NullService6, setup::NullService2, setup::NullService1};

// Clause 22 registers 0-5, by number: control, status, the identifier's two halves,
// advertisement, link partner.
constexpr uint16_t kControl = 0, kStatus = 1, kId1 = 2, kId2 = 3, kAdvertise = 4, kPartner = 5,
                   kRegisters = 6;

struct PhyRegisters {
    unsigned address = 0;
    uint16_t value[kRegisters] = {};
    bool answered[kRegisters] = {};  // a read with no answer leaves its value unknown

    uint16_t control() const { return value[kControl]; }
    uint16_t status() const { return value[kStatus]; }
    bool AnyUnanswered() const {
        return std::find(std::begin(answered), std::end(answered), false) != std::end(answered);
    }
};

// "register 3", "registers 2 and 3", "registers 0, 2, 3, 4 and 5": those of first-last
// whose read had no answer.
std::string UnansweredRegisters(const PhyRegisters& r, uint16_t first, uint16_t last) {
    std::vector<std::string> regs;
    for (uint16_t reg = first; reg <= last; ++reg) {
        if (!r.answered[reg]) {
            regs.push_back(std::to_string(reg));
        }
    }
    std::string out = regs.size() == 1 ? "register " : "registers ";
    for (size_t i = 0; i < regs.size(); ++i) {
        out += (i == 0 ? "" : i + 1 == regs.size() ? " and " : ", ") + regs[i];
    }
    return out;
}

Json RegisterJson(const PhyRegisters& r, uint16_t reg) {
    return r.answered[reg] ? Json(r.value[reg]) : Json(nullptr);
}

// Clause 22 bits of the control and status registers.
const struct {
    uint16_t bit;
    const char* name;
} kCapabilities[] = {{0x8000, "100baseT4"},
                     {0x4000, "100baseTx-FD"},
                     {0x2000, "100baseTx-HD"},
                     {0x1000, "10baseT-FD"},
                     {0x0800, "10baseT-HD"}};

std::string CapabilityList(uint16_t status) {
    std::string out;
    for (const auto& c : kCapabilities) {
        if (status & c.bit) {
            if (!out.empty()) {
                out += ' ';
            }
            out += c.name;
        }
    }
    return out.empty() ? "none listed" : out;
}

std::string BasicMode(uint16_t control) {
    std::string out;
    auto add = [&out](const char* what) {
        if (!out.empty()) {
            out += ", ";
        }
        out += what;
    };
    if (control & 0x8000)
        add("in reset");
    if (control & 0x4000)
        add("loopback");
    if (control & 0x0800)
        add("powered down");
    if (control & 0x0400)
        add("isolated");
    if (control & 0x1000) {
        add("autonegotiation enabled");
    } else {
        add(control & 0x2000 ? "100 Mbit" : "10 Mbit");
        add(control & 0x0100 ? "full duplex" : "half duplex");
    }
    return out;
}

std::string BasicStatus(uint16_t status) {
    std::string out = status & 0x0020 ? "autonegotiation complete, " : "";
    out += status & 0x0004 ? "link ok" : "no link";
    if (status & 0x0010)
        out += ", remote fault";
    if (status & 0x0002)
        out += ", jabber";
    return out;
}

}  // namespace

Outcome RunPhy(const CommonOptions& options, const std::string& slot) {
    sim::MachineConfig config = LoadMachine(options);
    const sim::PciFunctionConfig& f = PickAdapter(config, slot, "phy -s");
    sim::Machine machine(config);
    uint32_t ioBase = AdapterIoBase(machine, f);  // throws when it decodes nothing

    gMachine = &machine;
    gBus = f.bus;
    hw::HwRegister(&kServices, nullptr);
    // The PHYs sit in reset until the controller releases them.
    hw::DioSetBits(ioBase, hw::kSerialIo, hw::line::PhyResetRelease);
    std::vector<PhyRegisters> found;
    for (unsigned address = 0; address < 32; ++address) {
        PhyRegisters r;
        r.address = address;
        const uint16_t phy = static_cast<uint16_t>(address);
        if (hw::MiiRead(ioBase, phy, kStatus, &r.value[kStatus]) != hw::kOk) {
            continue;
        }
        r.answered[kStatus] = true;
        for (uint16_t reg = 0; reg < kRegisters; ++reg) {
            if (reg != kStatus) {
                r.answered[reg] = hw::MiiRead(ioBase, phy, reg, &r.value[reg]) == hw::kOk;
            }
        }
        found.push_back(r);
    }
    gMachine = nullptr;

    std::string name = SlotName(f.bus, f.device, f.function);
    Json phys = Json::array();
    std::string text = name + " " + IdsWithName(f.vendorId, f.deviceId) + ", I/O " + Hex(ioBase) +
                       ": " + std::to_string(found.size()) +
                       (found.size() == 1 ? " PHY answers" : " PHYs answer") +
                       " at management addresses 0-31\n";
    bool readUnanswered = false;
    for (const PhyRegisters& r : found) {
        readUnanswered = readUnanswered || r.AnyUnanswered();
        bool ids = r.answered[kId1] && r.answered[kId2];
        uint16_t id1 = r.value[kId1], id2 = r.value[kId2];
        uint32_t id = uint32_t{id1} << 16 | id2;
        uint32_t oui = (uint32_t{id1} << 6) | (id2 >> 10);
        bool link = (r.status() & 0x0004) != 0;
        phys.push_back({{"address", r.address},
                        {"id", ids ? Json(id) : Json(nullptr)},
                        {"control", RegisterJson(r, kControl)},
                        {"status", r.status()},
                        {"advertise", RegisterJson(r, kAdvertise)},
                        {"partner", RegisterJson(r, kPartner)},
                        {"link", link}});
        char product[96];
        std::snprintf(product, sizeof product, "identifier 0x%08x: OUI 0x%06x, model %u, rev %u",
                      static_cast<unsigned>(id), static_cast<unsigned>(oui),
                      static_cast<unsigned>((id2 >> 4) & 0x3F), static_cast<unsigned>(id2 & 0xF));
        text += "PHY at address " + std::to_string(r.address) + ": " +
                (link ? "link ok" : "no link") + "\n";
        std::vector<std::vector<std::string>> rows = {
            {"product info:",
             ids ? product
                 : "no answer to the identifier read of " + UnansweredRegisters(r, kId1, kId2)},
            {"basic mode:", r.answered[kControl]
                                ? BasicMode(r.control()) + " (control " + Hex(r.control(), 4) + ")"
                                : "no answer to the control read (register 0)"},
            {"basic status:", BasicStatus(r.status()) + " (status " + Hex(r.status(), 4) + ")"},
            {"capabilities:", CapabilityList(r.status())}};
        if (r.AnyUnanswered()) {
            rows.push_back({"unanswered:", UnansweredRegisters(r, 0, kRegisters - 1) +
                                               " (the status read was answered)"});
        }
        text += Table(rows, 2);
    }
    Json j = {{"command", "phy"},
              {"machine", MachineName(options)},
              {"slot", name},
              {"io_base", ioBase},
              {"phys", phys}};
    Outcome outcome;
    outcome.out = options.json ? Dump(j) + "\n" : "Machine: " + MachineName(options) + "\n" + text;
    // A register that could not be read is as negative an answer as a PHY that is not there.
    outcome.status = found.empty() || readUnanswered ? kExitFailed : kExitOk;
    return outcome;
}

}  // namespace tool
