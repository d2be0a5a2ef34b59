#include "tool/models.h"

#include <cstdio>

namespace tool {

namespace {

struct Model {
    uint16_t device;
    uint32_t phy;  // the PHY code the adapter table fixes, or kProbed
};

constexpr uint32_t kProbed = 99;

constexpr Model kModels[] = {{0xB110, kProbed}, {0xB120, kProbed}, {0xC210, 7}, {0xC220, 6},
                             {0xC230, kProbed}, {0xC240, 7},       {0xC250, 8}};

const Model* Find(uint32_t vendor, uint32_t device) {
    if (vendor != kFamilyVendor) {
        return nullptr;
    }
    for (const Model& m : kModels) {
        if (m.device == device) {
            return &m;
        }
    }
    return nullptr;
}

}  // namespace

std::string ModelName(uint32_t vendor, uint32_t device) {
    const Model* m = Find(vendor, device);
    if (m == nullptr) {
        return "";
    }
    char text[24];
    std::snprintf(text, sizeof text, "Velmar-3 %04X", static_cast<unsigned>(m->device));
    return text;
}

std::optional<uint32_t> TableCode(uint32_t vendor, uint32_t device) {
    const Model* m = Find(vendor, device);
    if (m == nullptr || m->phy == kProbed) {
        return std::nullopt;
    }
    return m->phy;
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
