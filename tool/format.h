// The pieces every output is made of: one-line JSON, aligned tables and hex numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tool {

using Json = nlohmann::ordered_json;

// One line of JSON; text that is not UTF-8 is shown with replacement characters.
std::string Dump(const Json& value);

// Rows of cells in aligned columns, two spaces apart, each line indented by indent.
std::string Table(const std::vector<std::vector<std::string>>& rows, size_t indent = 0);

// "0x1A2B"; digits: at least that many.
std::string Hex(uint64_t value, int digits = 0);
// Six bytes as twelve lower-case hex digits.
std::string SixByteHex(const uint8_t* bytes);

}  // namespace tool
