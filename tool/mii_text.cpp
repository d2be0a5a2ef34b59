#include "tool/mii_text.h"

#include <cstdio>

namespace tool::mii {

const Medium kMedia[5] = {{"100baseT4", 0x8000, 0x0200, 100, false},
                          {"100baseTx-FD", 0x4000, 0x0100, 100, true},
                          {"100baseTx-HD", 0x2000, 0x0080, 100, false},
                          {"10baseT-FD", 0x1000, 0x0040, 10, true},
                          {"10baseT-HD", 0x0800, 0x0020, 10, false}};

namespace {

void Add(std::string& list, const char* what, const char* separator) {
    if (!list.empty()) {
        list += separator;
    }
    list += what;
}

}  // namespace

std::string AbilityList(uint16_t abilities) {
    std::string out;
    for (const Medium& m : kMedia) {
        if (abilities & m.abilityBit) {
            Add(out, m.name, " ");
        }
    }
    if (abilities & kAbilityPause) {
        Add(out, "flow-control", " ");
    }
    return out.empty() ? "none listed" : out;
}

std::string CapabilityList(uint16_t status) {
    std::string out;
    for (const Medium& m : kMedia) {
        if (status & m.statusBit) {
            Add(out, m.name, " ");
        }
    }
    return out.empty() ? "none listed" : out;
}

std::string BasicMode(uint16_t control) {
    std::string out;
    if (control & kControlReset)
        Add(out, "in reset", ", ");
    if (control & kControlLoopback)
        Add(out, "loopback", ", ");
    if (control & kControlPowerDown)
        Add(out, "powered down", ", ");
    if (control & kControlIsolate)
        Add(out, "isolated", ", ");
    if (control & kControlAutoNeg) {
        Add(out, "autonegotiation enabled", ", ");
    } else {
        Add(out, control & kControlSpeed100 ? "100 Mbit" : "10 Mbit", ", ");
        Add(out, control & kControlFullDuplex ? "full duplex" : "half duplex", ", ");
    }
    return out;
}

std::string BasicStatus(uint16_t status) {
    std::string out = status & kStatusAutoNegComplete ? "autonegotiation complete, " : "";
    out += status & kStatusLink ? "link ok" : "no link";
    if (status & kStatusRemoteFault)
        out += ", remote fault";
    if (status & kStatusJabber)
        out += ", jabber";
    return out;
}

LinkMode Mode(uint16_t control, uint16_t status, uint16_t advertise, uint16_t partner) {
    LinkMode mode;
    if ((control & kControlAutoNeg) == 0) {
        mode.speed = control & kControlSpeed100 ? 100u : 10u;
        mode.fullDuplex = (control & kControlFullDuplex) != 0;
        mode.text = std::string(*mode.speed == 100 ? "100" : "10") + " Mbit, " +
                    (*mode.fullDuplex ? "full" : "half") + " duplex";
        return mode;
    }
    if ((status & kStatusAutoNegComplete) == 0) {
        mode.text = control & kControlRestartAutoNeg ? "autonegotiation restarted" : "";
        return mode;
    }
    const uint16_t common = advertise & partner;
    for (const Medium& m : kMedia) {
        if (common & m.abilityBit) {
            mode.negotiated = &m;
            break;
        }
    }
    if (mode.negotiated == nullptr) {
        mode.text = "autonegotiation failed";
        return mode;
    }
    mode.speed = mode.negotiated->speed;
    mode.fullDuplex = mode.negotiated->fullDuplex;
    mode.text =
        std::string(partner & kPartnerAcknowledge ? "negotiated " : "no autonegotiation, ") +
        mode.negotiated->name + (common & kAbilityPause ? " flow-control" : "");
    return mode;
}

std::string ProductInfo(uint16_t id1, uint16_t id2) {
    const uint32_t id = uint32_t{id1} << 16 | id2;
    const uint32_t oui = (uint32_t{id1} << 6) | (id2 >> 10);
    char text[96];
    std::snprintf(text, sizeof text, "identifier 0x%08x: OUI 0x%06x, model %u, rev %u",
                  static_cast<unsigned>(id), static_cast<unsigned>(oui),
                  static_cast<unsigned>((id2 >> 4) & 0x3F), static_cast<unsigned>(id2 & 0xF));
    return text;
}

}  // namespace tool::mii
