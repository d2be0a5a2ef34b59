#include "tool/format.h"

#include <algorithm>
#include <cstdio>

#include "description/eeprom_image.h"

namespace tool {

std::string Dump(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

std::string Hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string SixByteHex(const uint8_t* bytes) {
    return description::eeprom::HexBytes(bytes, 6);
}

}  // namespace tool
