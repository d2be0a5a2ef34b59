#include "sim/port_routes.h"

#include <algorithm>

namespace sim {

namespace {
constexpr uint64_t kPortSpace = uint64_t{1} << 32;
}

void PortRoutes::Append(uint32_t interfaceType, uint32_t bus, uint32_t begin, uint64_t end,
                        uint32_t base, Controller* adapter) {
    Range r;
    r.interfaceType = interfaceType;
    r.bus = bus;
    r.begin = begin;
    r.size = static_cast<uint32_t>(end - begin);
    r.base = base;
    r.adapter = adapter;
    ranges_.push_back(r);
}

// A range that runs past the top of the port space decodes the ports it wraps round to
// (the decoder compares port - base with the size in 32 bits): it becomes two.
void PortRoutes::Add(uint32_t interfaceType, uint32_t bus, uint32_t base, uint32_t size,
                     Controller* adapter) {
    if (size == 0) {
        return;
    }
    const uint64_t end = uint64_t{base} + size;
    Append(interfaceType, bus, base, std::min(end, kPortSpace), base, adapter);
    if (end > kPortSpace) {
        Append(interfaceType, bus, 0, end - kPortSpace, base, adapter);
    }
}

}  // namespace sim
