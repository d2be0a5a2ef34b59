#include "tool/slot.h"

#include <cstdio>

#include "bus/pci_header.h"
#include "tool/errors.h"
#include "tool/numbers.h"

namespace tool {

namespace {

constexpr const char* kEisaPrefix = "eisa:";

// A hex number of at most limit, or nullopt for an empty text.
std::optional<uint32_t> HexPart(const std::string& text, uint32_t limit, const std::string& what,
                                const std::string& whole) {
    if (text.empty() || text == "*") {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        value = value * 16 + static_cast<uint32_t>(digit);
        if (digit < 0 || value > limit) {
            throw BadInput(what + ": \"" + whole + "\" is not " +
                           (what.find("-d") != std::string::npos ? "[vendor]:[device]"
                                                                 : "[[bus]:][device][.function]") +
                           " in hex");
        }
    }
    return value;
}

}  // namespace

std::string SlotName(uint32_t bus, uint32_t device, uint32_t function) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%02x.%x", static_cast<unsigned>(bus),
                  static_cast<unsigned>(device), static_cast<unsigned>(function));
    return text;
}

std::string SlotName(uint32_t bus, uint32_t slotByte) {
    return SlotName(bus, bus::PciSlotDevice(slotByte), bus::PciSlotFunction(slotByte));
}

std::string EisaSlotName(uint32_t bus, uint32_t slot) {
    return kEisaPrefix + std::to_string(bus) + ":" + std::to_string(slot);
}

bool IsEisaLocation(const std::string& text) {
    return text.rfind(kEisaPrefix, 0) == 0;
}

EisaLocation ParseEisaLocation(const std::string& text, const std::string& option) {
    const std::string rest = text.substr(std::string(kEisaPrefix).size());
    const size_t colon = rest.find(':');
    auto part = [&](const std::string& digits, uint32_t limit) {
        uint32_t value = 0;
        try {
            value = ParseNumber(digits, option);
        } catch (const BadInput&) {
            value = limit + 1;
        }
        if (value > limit) {
            throw BadInput(option + ": \"" + text +
                           "\" is not eisa:BUS:SLOT (bus 0-255, slot 0-15, decimal or 0x-hex)");
        }
        return value;
    };
    if (colon == std::string::npos) {
        part("", 0);  // refused: no slot
    }
    return {part(rest.substr(0, colon), 0xFF), part(rest.substr(colon + 1), 0xF)};
}

bool SlotSelector::Matches(uint32_t b, uint32_t d, uint32_t f) const {
    return (!bus || *bus == b) && (!device || *device == d) && (!function || *function == f);
}

SlotSelector ParseSlotSelector(const std::string& text, const std::string& option) {
    SlotSelector s;
    std::string rest = text;
    size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        s.bus = HexPart(rest.substr(0, colon), 0xFF, option, text);
        rest = rest.substr(colon + 1);
    }
    size_t dot = rest.find('.');
    if (dot != std::string::npos) {
        s.function = HexPart(rest.substr(dot + 1), 7, option, text);
        rest = rest.substr(0, dot);
    }
    s.device = HexPart(rest, 0x1F, option, text);
    return s;
}

bool IdSelector::Matches(uint32_t v, uint32_t d) const {
    return (!vendor || *vendor == v) && (!device || *device == d);
}

IdSelector ParseIdSelector(const std::string& text, const std::string& option) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        throw BadInput(option + ": \"" + text + "\" is not [vendor]:[device] in hex");
    }
    return {HexPart(text.substr(0, colon), 0xFFFF, option, text),
            HexPart(text.substr(colon + 1), 0xFFFF, option, text)};
}

}  // namespace tool
