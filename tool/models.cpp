#include "tool/models.h"

#include <cstdio>

namespace tool {

namespace {
constexpr uint16_t kModels[] = {0xB110, 0xB120, 0xC210, 0xC220, 0xC230, 0xC240, 0xC250};
}  // namespace

std::string ModelName(uint32_t vendor, uint32_t device) {
    if (vendor != kFamilyVendor) {
        return "";
    }
    for (uint16_t m : kModels) {
        if (m == device) {
            char text[24];
            std::snprintf(text, sizeof text, "Velmar-3 %04X", static_cast<unsigned>(m));
            return text;
        }
    }
    return "";
}

std::string ModelText(uint32_t vendor, uint32_t device) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", vendor & 0xFFFF, device & 0xFFFF);
    std::string name = ModelName(vendor, device);
    return name.empty() ? text : std::string(text) + " " + name;
}

std::string EisaSlotName(uint32_t bus, uint32_t slot) {
    return "eisa " + std::to_string(bus) + " slot " + std::to_string(slot);
}

}  // namespace tool
