// How the command names the boards it shows.  The models of the family, their IDs and the
// PHY codes they fix are the rows of the library's own table (setup/adapter_table.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tool {

// "Velmar-3 C210" for a model of the table, "" for any other board.
std::string ModelName(uint32_t vendor, uint32_t device);
// The PHY type code the table fixes for the model (0xC210: 7), or none: a model whose PHY
// is found on the hardware, or a board that is not listed.
std::optional<uint32_t> TableCode(uint32_t vendor, uint32_t device);
// "1e5a:c210 Velmar-3 C210", or "8086:1229" for a board of another family.
std::string IdsWithName(uint32_t vendor, uint32_t device);

}  // namespace tool
