// velmar3 phy -s bb:dd.f: the PHYs on one adapter's management bus, as mii-tool -v shows
// them.  The frames are sent by the library's own MII layer, bound to the simulated
// adapter's I/O range through the hardware layer's service table.
#include <cstdio>

#include "hw/dio.h"
#include "hw/mii.h"
#include "hw/serial_lines.h"
#include "hw/services.h"
#include "tool/commands.h"
#include "tool/models.h"
#include "tool/pci_pick.h"
#include "tool/slot.h"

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
uintptr_t NoTimer(hw::TimerCallback, void*, void*, uint32_t, uint32_t, uint32_t) {
    return 0;
}
uint32_t NoCancel(void*, uintptr_t) {
    return 0;
}
uint32_t NoDelay(uint32_t) {
    return 0;
}

constexpr hw::HwServices kServices = {ReadUchar,  WriteUchar, ReadUshort, WriteUshort, ReadUlong,
                                      WriteUlong, NoTimer,    NoCancel,   NoDelay};

struct PhyRegisters {
    unsigned address = 0;
    uint16_t control = 0, status = 0, id1 = 0, id2 = 0, advertise = 0, partner = 0;
};

// Clause 22 bits of the control and status registers.
const struct {
    uint16_t bit;
    const char* name;
} kCapabilities[] = {{0x8000, "100baseT4"},
                     {0x4000, "100baseTx-FD"},
                     {0x2000, "100baseTx-HD"},
                     {0x1000, "10baseT-FD"},
                     {0x0800, "10baseT-HD"}};

std::string Capabilities(uint16_t status) {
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

std::string Hex4(uint16_t v) {
    return Hex(v, 4);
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
        if (hw::MiiRead(ioBase, static_cast<uint16_t>(address), 1, &r.status) != hw::kOk) {
            continue;
        }
        uint16_t* regs[] = {&r.control, nullptr, &r.id1, &r.id2, &r.advertise, &r.partner};
        for (uint16_t reg = 0; reg < 6; ++reg) {
            if (regs[reg] != nullptr) {
                hw::MiiRead(ioBase, static_cast<uint16_t>(address), reg, regs[reg]);
            }
        }
        found.push_back(r);
    }
    gMachine = nullptr;

    std::string name = SlotName(f.bus, f.device, f.function);
    Json phys = Json::array();
    std::string text = name + " " + ModelText(f.vendorId, f.deviceId) + ", I/O " + Hex(ioBase) +
                       ": " + std::to_string(found.size()) +
                       (found.size() == 1 ? " PHY answers" : " PHYs answer") +
                       " at management addresses 0-31\n";
    for (const PhyRegisters& r : found) {
        uint32_t id = uint32_t{r.id1} << 16 | r.id2;
        uint32_t oui = (uint32_t{r.id1} << 6) | (r.id2 >> 10);
        bool link = (r.status & 0x0004) != 0;
        phys.push_back({{"address", r.address},
                        {"id", id},
                        {"control", r.control},
                        {"status", r.status},
                        {"advertise", r.advertise},
                        {"partner", r.partner},
                        {"link", link}});
        char product[96];
        std::snprintf(product, sizeof product, "identifier 0x%08x: OUI 0x%06x, model %u, rev %u",
                      static_cast<unsigned>(id), static_cast<unsigned>(oui),
                      static_cast<unsigned>((r.id2 >> 4) & 0x3F),
                      static_cast<unsigned>(r.id2 & 0xF));
        text += "PHY at address " + std::to_string(r.address) + ": " +
                (link ? "link ok" : "no link") + "\n";
        text +=
            Table({{"product info:", product},
                   {"basic mode:", BasicMode(r.control) + " (control " + Hex4(r.control) + ")"},
                   {"basic status:", BasicStatus(r.status) + " (status " + Hex4(r.status) + ")"},
                   {"capabilities:", Capabilities(r.status)}},
                  2);
    }
    Json j = {{"command", "phy"},
              {"machine", MachineName(options)},
              {"slot", name},
              {"io_base", ioBase},
              {"phys", phys}};
    Outcome outcome;
    outcome.out = options.json ? Dump(j) + "\n" : "Machine: " + MachineName(options) + "\n" + text;
    outcome.status = found.empty() ? kExitFailed : kExitOk;
    return outcome;
}

}  // namespace tool
