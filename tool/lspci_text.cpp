#include "tool/lspci_text.h"

#include <cctype>

#include "tool/errors.h"
#include "tool/format.h"
#include "tool/slot.h"

namespace tool {

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

int HexDigit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// The hex number of exactly `digits` digits at text[at], or -1.
long HexAt(const std::string& text, size_t at, size_t digits) {
    if (at + digits > text.size()) {
        return -1;
    }
    long v = 0;
    for (size_t i = 0; i < digits; ++i) {
        int d = HexDigit(text[at + i]);
        if (d < 0) {
            return -1;
        }
        v = v * 16 + d;
    }
    return v;
}

struct Slot {
    unsigned domain = 0, bus = 0, device = 0, function = 0;
};

// lspci's slot at the start of a line: "bb:dd.f" or "dddd:bb:dd.f", then a space or the
// end of the line.
std::optional<Slot> SlotAt(const std::string& line) {
    size_t at = 0;
    Slot s;
    if (line.size() > 4 && line[4] == ':') {
        long domain = HexAt(line, 0, 4);
        if (domain < 0) {
            return std::nullopt;
        }
        s.domain = static_cast<unsigned>(domain);
        at = 5;
    }
    long bus = HexAt(line, at, 2), device = HexAt(line, at + 3, 2),
         function = HexAt(line, at + 6, 1);
    if (bus < 0 || device < 0 || function < 0 || line[at + 2] != ':' || line[at + 5] != '.' ||
        device > 0x1F || function > 7 || (line.size() > at + 7 && line[at + 7] != ' ')) {
        return std::nullopt;
    }
    s.bus = static_cast<unsigned>(bus);
    s.device = static_cast<unsigned>(device);
    s.function = static_cast<unsigned>(function);
    return s;
}

std::string Where(const std::string& name, size_t index) {
    return name + ":" + std::to_string(index + 1) + ": ";
}

}  // namespace

std::vector<DumpedFunction> ParseDump(const std::string& text, const std::string& name) {
    std::vector<DumpedFunction> out;
    std::vector<std::string> lines = Lines(text);
    bool inFunction = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (std::optional<Slot> s = SlotAt(line)) {
            if (s->domain != 0) {
                throw BadInput(Where(name, i) + "domain " + line.substr(0, 4) +
                               ": the machine has one PCI domain, 0000");
            }
            DumpedFunction f;
            f.bus = static_cast<uint8_t>(s->bus);
            f.device = static_cast<uint8_t>(s->device);
            f.function = static_cast<uint8_t>(s->function);
            f.line = static_cast<int>(i + 1);
            for (const DumpedFunction& g : out) {
                if (g.bus == f.bus && g.device == f.device && g.function == f.function) {
                    throw BadInput(Where(name, i) + SlotName(f.bus, f.device, f.function) +
                                   " is dumped already at line " + std::to_string(g.line));
                }
            }
            out.push_back(f);
            inFunction = true;
            continue;
        }
        if (line.empty()) {
            inFunction = false;
            continue;
        }
        // A row of bytes: "30: 00 00 ...", "100: ..." past the first 256 bytes (-xxxx).
        size_t colon = line.find(':');
        bool row = colon >= 2 && colon <= 3 && HexAt(line, 0, colon) >= 0;
        if (!row || !inFunction) {
            continue;  // what lspci -v adds, or anything else lspci -F passes over
        }
        long offset = HexAt(line, 0, colon);
        bool good = offset % 16 == 0 && line.size() == colon + 1 + 16 * 3;
        for (size_t b = 0; good && b < 16; ++b) {
            good = line[colon + 1 + 3 * b] == ' ' && HexAt(line, colon + 2 + 3 * b, 2) >= 0;
        }
        if (!good) {
            throw BadInput(Where(name, i) + "\"" + line +
                           "\" is not a row of 16 bytes as lspci -x writes them");
        }
        if (offset >= 256) {
            continue;  // extended configuration space: the machine holds 256 bytes
        }
        DumpedFunction& f = out.back();
        for (size_t b = 0; b < 16; ++b) {
            size_t at = static_cast<size_t>(offset) + b;
            if (f.given[at]) {
                throw BadInput(Where(name, i) + "offset " + Hex(at, 2) + " of " +
                               SlotName(f.bus, f.device, f.function) + " is dumped twice");
            }
            f.bytes[at] = static_cast<uint8_t>(HexAt(line, colon + 2 + 3 * b, 2));
            f.given[at] = true;
        }
    }
    if (out.empty()) {
        throw BadInput(name + ": no function in it: give what lspci -xxx printed");
    }
    for (const DumpedFunction& f : out) {
        for (unsigned at = 0; at < 64; ++at) {
            if (!f.given[at]) {
                throw BadInput(name + ":" + std::to_string(f.line) + ": " +
                               SlotName(f.bus, f.device, f.function) +
                               " lacks the first 64 bytes (lspci -x gives them; -xxx all 256)");
            }
        }
    }
    return out;
}

RegionListing ParseListing(const std::string& text, const std::string& name) {
    RegionListing out;
    std::vector<std::string> lines = Lines(text);
    std::map<unsigned, ListedRegion>* current = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (std::optional<Slot> s = SlotAt(line)) {
            current = &out[SlotName(s->bus, s->device, s->function)];
            continue;
        }
        // "\tRegion 0: I/O ports at e000 [size=32]"
        const std::string lead = "\tRegion ";
        if (current == nullptr || line.compare(0, lead.size(), lead) != 0) {
            continue;
        }
        size_t at = lead.size();
        unsigned index = 0;
        while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
            index = index * 10 + static_cast<unsigned>(line[at++] - '0');
        }
        std::string rest = line.substr(at);
        ListedRegion r;
        if (rest.rfind(": I/O ports at ", 0) == 0) {
            r.io = true;
        } else if (rest.rfind(": Memory at ", 0) != 0 || index > 5) {
            throw BadInput(Where(name, i) + "\"" + line + "\" is not a Region line of lspci -vv");
        }
        size_t size = rest.find("[size=");
        if (size != std::string::npos) {
            size += 6;
            uint64_t value = 0;
            size_t digits = 0;
            while (size + digits < rest.size() &&
                   std::isdigit(static_cast<unsigned char>(rest[size + digits])) && digits < 12) {
                value = value * 10 + static_cast<uint64_t>(rest[size + digits] - '0');
                ++digits;
            }
            size_t close = rest.find(']', size);
            std::string unit = close == std::string::npos
                                   ? rest.substr(size + digits)
                                   : rest.substr(size + digits, close - size - digits);
            const std::string units = "KMGT";
            size_t power = unit.empty() ? 0 : units.find(unit) + 1;
            if (digits == 0 || close == std::string::npos || unit.size() > 1 ||
                (!unit.empty() && power == 0)) {
                throw BadInput(Where(name, i) + "\"" + line + "\": the size is not lspci's");
            }
            r.size = value << (10 * power);
        }
        (*current)[index] = r;
    }
    return out;
}

}  // namespace tool
