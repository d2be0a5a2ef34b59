#include "sim/port_shortcut.h"

namespace sim {

void PortShortcut::Take(const PortRoutes& routes, uint32_t interfaceType, uint32_t bus,
                        uint32_t port, PortRoutes::Decode decoded) {
    const uint32_t base = port - decoded.offset;
    if (adapter_ == decoded.adapter && base == base_ && bus == bus_ &&
        interfaceType == interfaceType_) {
        return;
    }
    Clear();
    if (!enabled_ || decoded.adapter == nullptr) {
        return;
    }
    // The ports it takes must reach this controller at these offsets on the plain path too.
    for (uint32_t offset = reg::kDioAddress; offset < reg::kHostWindow; ++offset) {
        const PortRoutes::Decode d = routes.Find(interfaceType, bus, base + offset);
        if (d.adapter != decoded.adapter || d.offset != offset) {
            return;
        }
    }
    adapter_ = decoded.adapter;
    interfaceType_ = interfaceType;
    bus_ = bus;
    base_ = base;
}

}  // namespace sim
