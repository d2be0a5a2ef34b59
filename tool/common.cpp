#include "tool/common.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "description/eeprom_image.h"
#include "description/json_input.h"
#include "description/machine_file.h"
#include "tool/models.h"
#include "tool/slot.h"

namespace tool {

sim::MachineConfig LoadMachine(const CommonOptions& options) {
    sim::MachineConfig config;
    std::string error;
    bool ok = false;
    if (options.machine.empty()) {
        ok = sim::ParseMachine(kSampleMachine, "built-in sample machine", config, error);
    } else {
        std::string text;
        ok = sim::input::ReadTextFile(options.machine, text, error) &&
             sim::ParseMachine(text, options.machine == "-" ? "standard input" : options.machine,
                               config, error);
    }
    if (!ok) {
        throw BadInput(error);
    }
    return config;
}

std::string ReadFile(const std::string& path, size_t limit) {
    std::string text;
    std::string error;
    if (!sim::input::ReadTextFile(path, text, error, limit)) {
        throw BadInput(error);
    }
    return text;
}

std::string Dump(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Json StatsJson(const sim::Stats& s) {
    Json j = Json::object();
    j["port_reads"] = s.port_reads;
    j["port_writes"] = s.port_writes;
    j["config_reads"] = s.config_reads;
    j["config_writes"] = s.config_writes;
    j["ioctls"] = s.ioctls;
    j["device_opens"] = s.device_opens;
    j["dos_defines"] = s.dos_defines;
    j["dos_removes"] = s.dos_removes;
    j["eeprom_line_violations"] = s.eeprom_line_violations;
    j["mii_line_violations"] = s.mii_line_violations;
    j["eeprom_timing_violations"] = s.eeprom_timing_violations;
    j["eeprom_writes"] = s.eeprom_writes;
    return j;
}

std::string StatsText(const sim::Stats& s) {
    const std::pair<const char*, uint64_t> counts[] = {
        {"port_reads", s.port_reads},
        {"port_writes", s.port_writes},
        {"config_reads", s.config_reads},
        {"config_writes", s.config_writes},
        {"ioctls", s.ioctls},
        {"device_opens", s.device_opens},
        {"dos_defines", s.dos_defines},
        {"dos_removes", s.dos_removes},
        {"eeprom_line_violations", s.eeprom_line_violations},
        {"mii_line_violations", s.mii_line_violations},
        {"eeprom_timing_violations", s.eeprom_timing_violations},
        {"eeprom_writes", s.eeprom_writes}};
    std::vector<std::vector<std::string>> rows;
    for (const auto& [name, count] : counts) {
        rows.push_back({name, std::to_string(count)});
    }
    return "Access counts\n" + Table(rows, 2);
}

std::string Hex6(const uint8_t* bytes) {
    return sim::eeprom::HexBytes(bytes, 6);
}

std::optional<uint32_t> TextNumber(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != text.npos ||
        std::stoull(text) > 0xFFFFFFFF) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(std::stoull(text));
}

std::optional<uint32_t> SignedTextNumber(const std::string& text) {
    if (text.empty() || text[0] != '-') {
        return TextNumber(text);
    }
    std::optional<uint32_t> magnitude = TextNumber(text.substr(1));
    if (!magnitude || *magnitude > 0x80000000u) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(0u - *magnitude);
}

std::string Hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string Table(const std::vector<std::vector<std::string>>& rows, size_t indent) {
    std::vector<size_t> width;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i >= width.size()) {
                width.push_back(0);
            }
            width[i] = std::max(width[i], row[i].size());
        }
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line(indent, ' ');
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                line += std::string(width[i] - row[i].size() + 2, ' ');
            }
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

uint32_t ParseNumber(const std::string& text, const std::string& what) {
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    size_t i = hex ? 2 : 0;
    uint64_t value = 0;
    bool ok = i < text.size();
    for (; ok && i < text.size(); ++i) {
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            ok = false;
            break;
        }
        value = value * (hex ? 16 : 10) + digit;
        ok = value <= 0xFFFFFFFFu;
    }
    if (!ok) {
        throw BadInput(what + ": \"" + text + "\" is not a 32-bit number (decimal or 0x-hex)");
    }
    return static_cast<uint32_t>(value);
}

std::string CallText(const std::string& name, const std::vector<std::string>& args) {
    std::string out = name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        out += i != 0 ? ", \"" : "\"";
        out += args[i];
        out += '"';
    }
    return out + ")";
}

Json CardJson(const PciCardRecord& r) {
    Json j = Json::object();
    j["bus"] = r.Bus;
    j["slot"] = r.Slot;
    j["io_base"] = r.IoBase;
    j["io_length"] = r.IoLength;
    j["interrupt"] = r.Interrupt;
    j["id"] = r.Id;
    j["bridge_bus"] = r.BridgeBus;
    j["bridge_slot"] = r.BridgeSlot;
    return j;
}

std::string CardTable(const std::vector<PciCardRecord>& records, size_t indent) {
    std::vector<std::vector<std::string>> rows = {
        {"SLOT", "ID", "I/O BASE", "LENGTH", "IRQ", "BRIDGE"}};
    for (const PciCardRecord& r : records) {
        std::string bridge = r.BridgeBus == 0xFFFFFFFF && r.BridgeSlot == 0xFFFFFFFF
                                 ? "-"
                                 : SlotName(r.BridgeBus, r.BridgeSlot);
        rows.push_back({SlotName(r.Bus, r.Slot), ModelText(r.Id >> 16, r.Id & 0xFFFF),
                        Hex(r.IoBase), Hex(r.IoLength), std::to_string(r.Interrupt), bridge});
    }
    return Table(rows, indent);
}

}  // namespace tool
