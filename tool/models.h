// How the command names the boards it shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tool {

constexpr uint16_t kFamilyVendor = 0x1E5A;

// "Velmar-3 C210" for a member of the family, "" for any other board.
std::string ModelName(uint32_t vendor, uint32_t device);
// The PHY type code the adapter table fixes for the model (0xC210: 7), or none: a model
// whose PHY is found on the hardware, or a board that is not listed.
std::optional<uint32_t> TableCode(uint32_t vendor, uint32_t device);
// "1e5a:c210 Velmar-3 C210", or "8086:1229" for a board of another family.
std::string ModelText(uint32_t vendor, uint32_t device);
// An EISA adapter: "eisa 0 slot 3".
std::string EisaSlotName(uint32_t bus, uint32_t slot);

}  // namespace tool
