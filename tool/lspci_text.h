// Reading what lspci wrote on a real machine: the configuration space of each function in
// an `lspci -x`/`-xxx` dump, and the register sizes of an `lspci -vv` listing.  Lines of
// neither kind are passed over, as lspci -F passes them over.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tool {

struct DumpedFunction {
    uint8_t bus = 0, device = 0, function = 0;
    int line = 0;  // of its slot line, for messages
    std::array<uint8_t, 256> bytes{};
    std::array<bool, 256> given{};  // which bytes the dump holds
};

// Throws BadInput naming name and the line.
std::vector<DumpedFunction> ParseDump(const std::string& text, const std::string& name);

struct ListedRegion {
    bool io = false;
    std::optional<uint64_t> size;  // none when lspci printed no [size=]
};
// "bb:dd.f" -> region index -> what lspci -vv said of it.
using RegionListing = std::map<std::string, std::map<unsigned, ListedRegion>>;
RegionListing ParseListing(const std::string& text, const std::string& name);

}  // namespace tool
