// velmar3 phy -s SLOT: the PHYs on one adapter's management bus, as mii-tool -v shows them
// (-vv: and their registers), with the one the library would take marked.
#include <string>
#include <vector>

#include "sim/machine.h"
#include "tool/commands.h"
#include "tool/errors.h"
#include "tool/format.h"
#include "tool/machine_load.h"
#include "tool/mii_text.h"
#include "tool/numbers.h"
#include "tool/pci_pick.h"
#include "tool/phy_scan.h"

namespace tool {

namespace {

using namespace mii;

// "register 3", "registers 2 and 3", "registers 0, 2, 3, 4 and 5": those of first-last
// whose read had no answer.
std::string UnansweredRegisters(const PhyReading& p, unsigned first, unsigned last) {
    std::vector<std::string> regs;
    for (unsigned reg = first; reg <= last; ++reg) {
        if (!p.reg[reg]) {
            regs.push_back(std::to_string(reg));
        }
    }
    std::string out = regs.size() == 1 ? "register " : "registers ";
    for (size_t i = 0; i < regs.size(); ++i) {
        out += (i == 0 ? "" : i + 1 == regs.size() ? " and " : ", ") + regs[i];
    }
    return out;
}

// "0, 2-31": addresses as runs.
std::string AddressList(const std::vector<unsigned>& addresses) {
    std::string out;
    for (size_t i = 0; i < addresses.size();) {
        size_t j = i;
        while (j + 1 < addresses.size() && addresses[j + 1] == addresses[j] + 1) {
            ++j;
        }
        out += (out.empty() ? "" : ", ") + std::to_string(addresses[i]);
        if (j > i) {
            out += '-';
            out += std::to_string(addresses[j]);
        }
        i = j + 1;
    }
    return out;
}

Json Register(const PhyReading& p, unsigned reg) {
    return p.reg[reg] ? Json(*p.reg[reg]) : Json(nullptr);
}

// The status the view goes by: the second read, the current state; the first where the
// second had no answer.
uint16_t Status(const PhyReading& p) {
    return p.reg[kStatus].value_or(p.firstStatus);
}

// The events the first status read held and the second no longer shows: mii-tool reads a
// latching register twice for that reason (IEEE 802.3 22.2.4.2.11, 22.2.4.2.13,
// 22.2.4.2.14).
std::vector<std::string> Latched(const PhyReading& p) {
    std::vector<std::string> events;
    if (!p.reg[kStatus]) {
        return events;
    }
    const uint16_t first = p.firstStatus, now = *p.reg[kStatus];
    if ((first & kStatusLink) == 0 && (now & kStatusLink) != 0) {
        events.push_back("link_loss");
    }
    if ((first & kStatusJabber) != 0 && (now & kStatusJabber) == 0) {
        events.push_back("jabber");
    }
    if ((first & kStatusRemoteFault) != 0 && (now & kStatusRemoteFault) == 0) {
        events.push_back("remote_fault");
    }
    return events;
}

std::string LatchedText(const std::vector<std::string>& events) {
    std::string out;
    for (size_t i = 0; i < events.size(); ++i) {
        const std::string& e = events[i];
        out += (i == 0                   ? ""
                : i + 1 == events.size() ? " and "
                                         : ", ") +
               std::string(e == "link_loss" ? "a link failure"
                           : e == "jabber"  ? "a jabber"
                                            : "a remote fault");
    }
    return out;
}

std::optional<LinkMode> ModeOf(const PhyReading& p) {
    if (!p.reg[kControl]) {
        return std::nullopt;
    }
    return Mode(*p.reg[kControl], Status(p), p.reg[kAdvertise].value_or(0),
                p.reg[kPartner].value_or(0));
}

Json SpeedJson(const std::optional<LinkMode>& m) {
    return m && m->speed ? Json(*m->speed) : Json(nullptr);
}
Json DuplexJson(const std::optional<LinkMode>& m) {
    return m && m->fullDuplex ? Json(*m->fullDuplex ? "full" : "half") : Json(nullptr);
}

// mii-tool -vv: "  registers for MII PHY 1: " and eight registers a row in hex; ---- for
// a read that had no answer.
std::string RegisterDump(const PhyReading& p) {
    std::string out = "  registers for MII PHY " + std::to_string(p.address) + ": ";
    char text[8];
    for (unsigned reg = 0; reg < kRegisters; ++reg) {
        out += reg % 8 == 0 ? "\n   " : "";
        if (p.reg[reg]) {
            std::snprintf(text, sizeof text, " %04x", *p.reg[reg]);
            out += text;
        } else {
            out += " ----";
        }
    }
    return out + "\n";
}

std::string PhyText(const PhyReading& p, bool picked, unsigned scanLast, bool allRegisters) {
    const std::optional<LinkMode> mode = ModeOf(p);
    const uint16_t status = Status(p);
    std::string line = mode && !mode->text.empty() ? mode->text + ", " : "";
    line += status & kStatusLink ? "link ok" : "no link";
    std::string text = "PHY at address " + std::to_string(p.address) + ": " + line +
                       (picked ? " (the library's pick: the first to answer its scan of 0-" +
                                     std::to_string(scanLast) + ")"
                               : "") +
                       "\n";
    const bool ids = p.reg[kId1] && p.reg[kId2];
    std::vector<std::vector<std::string>> rows = {
        {"product info:",
         ids ? ProductInfo(*p.reg[kId1], *p.reg[kId2])
             : "no answer to the identifier read of " + UnansweredRegisters(p, kId1, kId2)},
        {"basic mode:", p.reg[kControl] ? BasicMode(*p.reg[kControl]) + " (control " +
                                              Hex(*p.reg[kControl], 4) + ")"
                                        : "no answer to the control read (register 0)"},
        {"basic status:", BasicStatus(status) + " (status " + Hex(status, 4) +
                              (p.reg[kStatus] ? "" : ", the first read: the second had no answer") +
                              ")"},
        {"capabilities:", CapabilityList(status)},
        {"advertising:", p.reg[kAdvertise] ? AbilityList(*p.reg[kAdvertise]) + " (register 4 " +
                                                 Hex(*p.reg[kAdvertise], 4) + ")"
                                           : "no answer to the read of register 4"},
        {"link partner:", p.reg[kPartner] ? AbilityList(*p.reg[kPartner]) + " (register 5 " +
                                                Hex(*p.reg[kPartner], 4) + ")"
                                          : "no answer to the read of register 5"}};
    const std::vector<std::string> latched = Latched(p);
    if (!latched.empty()) {
        rows.push_back({"latched:", "the first status read (" + Hex(p.firstStatus, 4) + ") held " +
                                        LatchedText(latched) + " since the last read"});
    }
    const unsigned registers = allRegisters ? kRegisters : kPartner + 1;
    if (p.AnyUnanswered(registers)) {
        rows.push_back({"unanswered:", UnansweredRegisters(p, 0, registers - 1) +
                                           " (the status read was answered)"});
    }
    text += Table(rows, 2);
    return allRegisters ? text + RegisterDump(p) : text;
}

Json PhyJson(const PhyReading& p, bool allRegisters) {
    const std::optional<LinkMode> mode = ModeOf(p);
    const bool ids = p.reg[kId1] && p.reg[kId2];
    Json latched = Json::array();
    for (const std::string& e : Latched(p)) {
        latched.push_back(e);
    }
    Json j = {
        {"address", p.address},
        {"id", ids ? Json(uint32_t{*p.reg[kId1]} << 16 | *p.reg[kId2]) : Json(nullptr)},
        {"control", Register(p, kControl)},
        {"status", Register(p, kStatus)},
        {"status_first_read", p.firstStatus},
        {"advertise", Register(p, kAdvertise)},
        {"partner", Register(p, kPartner)},
        {"link", (Status(p) & kStatusLink) != 0},
        {"latched", latched},
        {"negotiated", mode && mode->negotiated ? Json(mode->negotiated->name) : Json(nullptr)},
        {"speed", SpeedJson(mode)},
        {"duplex", DuplexJson(mode)}};
    if (allRegisters) {
        Json regs = Json::array();
        for (unsigned reg = 0; reg < kRegisters; ++reg) {
            regs.push_back(Register(p, reg));
        }
        j["registers"] = regs;
    }
    return j;
}

std::optional<unsigned> OnlyAddress(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const uint32_t address = ParseNumber(text, "phy -p");
    if (address > 31) {
        throw BadInput("phy -p: " + text + " is no management address (0-31)");
    }
    return address;
}

}  // namespace

Outcome RunPhy(const PhyOptions& options) {
    const std::optional<unsigned> only = OnlyAddress(options.phy);
    const bool allRegisters = options.verbose >= 2;
    sim::MachineConfig config = LoadMachine(options.common);
    const AdapterTarget target = PickTarget(config, options.slot, "phy -s");
    sim::Machine machine(config);
    const PhyScan scan = ScanPhys(machine, target, only, allRegisters);

    const std::string where = only ? "management address " + std::to_string(*only)
                                   : "management addresses " + std::to_string(scan.first) + "-" +
                                         std::to_string(scan.last);
    const size_t found = scan.phys.size();
    std::string text = target.title + ", I/O " + Hex(scan.ioBase) + ": " + std::to_string(found) +
                       (found == 1 ? " PHY answers" : " PHYs answer") + " at " + where + "\n";
    if (!scan.lineAnswers.empty()) {
        text +=
            "  The management data line reads 0 with nothing driving it (stuck low): the "
            "reads of " +
            std::string(scan.lineAnswers.size() == 1 ? "address " : "addresses ") +
            AddressList(scan.lineAnswers) +
            " came back as 0x0000 with no PHY driving the line (a frame's preamble, which "
            "the released line gives, reads as zeros: no PHY sees a frame), and the library "
            "takes a line held low for a PHY without management.\n";
    } else if (scan.idleLow) {
        text +=
            "  The management data line reads 0 with nothing driving it (stuck low): the "
            "library takes a line held low for a PHY without management.\n";
    }
    for (unsigned address : scan.noTurnaround) {
        text += "  At management address " + std::to_string(address) +
                ", a PHY drove the data line during the data bits of the status read but not "
                "the turnaround before them: the read went unanswered.\n";
    }
    bool unanswered = false;
    Json phys = Json::array();
    const PhyReading* picked = nullptr;
    for (const PhyReading& p : scan.phys) {
        const bool isPick = scan.pick && *scan.pick == p.address;
        picked = isPick ? &p : picked;
        unanswered = unanswered || p.AnyUnanswered(allRegisters ? kRegisters : kPartner + 1) ||
                     !p.reg[kStatus];
        text += PhyText(p, isPick, scan.scanLast, allRegisters);
        phys.push_back(PhyJson(p, allRegisters));
    }
    if (!only && !scan.idleLow && !scan.pick && found != 0) {
        text += "The library scans addresses 0-" + std::to_string(scan.scanLast) +
                " and takes none of these.\n";
    }

    Outcome outcome;
    // A register that could not be read is as negative an answer as a PHY that is not there.
    outcome.status =
        found == 0 || unanswered || !scan.lineAnswers.empty() || !scan.noTurnaround.empty()
            ? kExitFailed
            : kExitOk;
    if (!options.common.json) {
        outcome.out = "Machine: " + MachineName(options.common) + "\n" + text;
        return outcome;
    }
    Json noTurnaround = Json::array();
    for (unsigned address : scan.noTurnaround) {
        noTurnaround.push_back(address);
    }
    const std::optional<LinkMode> mode = picked ? ModeOf(*picked) : std::nullopt;
    Json j = {{"command", "phy"},
              {"machine", MachineName(options.common)},
              {"location", target.location},
              {"bus_type", target.busType},
              {"bus", target.bus},
              {"slot", target.slot},
              {"io_base", scan.ioBase},
              {"phy_address", scan.pick ? Json(*scan.pick) : Json(nullptr)},
              {"speed", SpeedJson(mode)},
              {"duplex", DuplexJson(mode)},
              {"link", picked ? Json((Status(*picked) & kStatusLink) != 0) : Json(nullptr)},
              {"mgmt_data_stuck_low", scan.idleLow},
              {"no_turnaround", noTurnaround},
              {"phys", phys}};
    outcome.out = Dump(j) + "\n";
    return outcome;
}

}  // namespace tool
