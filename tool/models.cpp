#include "tool/models.h"

#include <cstdio>

#include "setup/adapter_table.h"

namespace tool {

namespace {

// The row the library's PHY lookup takes: the first that names the board.
const setup::SupportedAdapter* Find(uint32_t vendor, uint32_t device) {
    for (const setup::SupportedAdapter& row : setup::SupportedAdapterTable) {
        if (uint32_t{row.VendorId} == vendor && uint32_t{row.DeviceId} == device) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

std::string ModelName(uint32_t vendor, uint32_t device) {
    const setup::SupportedAdapter* row = Find(vendor, device);
    if (row == nullptr) {
        return "";
    }
    // The family names its models by their device IDs.
    char text[24];
    std::snprintf(text, sizeof text, "Velmar-3 %04X", static_cast<unsigned>(row->DeviceId));
    return text;
}

std::optional<uint32_t> TableCode(uint32_t vendor, uint32_t device) {
    const setup::SupportedAdapter* row = Find(vendor, device);
    if (row == nullptr || row->PhyType == setup::kPhyTypeProbe) {
        return std::nullopt;
    }
    return row->PhyType;
}

std::string IdsWithName(uint32_t vendor, uint32_t device) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", vendor & 0xFFFF, device & 0xFFFF);
    std::string name = ModelName(vendor, device);
    return name.empty() ? text : std::string(text) + " " + name;
}

}  // namespace tool
