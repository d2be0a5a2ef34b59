#include "sim/port_routes.h"

#include <algorithm>
#include <tuple>

namespace sim {

namespace {
constexpr uint64_t kPortSpace = uint64_t{1} << 32;
}

void PortRoutes::Clear() {
    ranges_.clear();
    hit_ = Range{};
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

void PortRoutes::Finish() {
    std::vector<const Range*> order;
    order.reserve(ranges_.size());
    for (const Range& r : ranges_) {
        order.push_back(&r);
    }
    auto key = [](const Range* r) { return std::make_tuple(r->interfaceType, r->bus, r->begin); };
    std::sort(order.begin(), order.end(),
              [&](const Range* a, const Range* b) { return key(a) < key(b); });
    // Sorted by start, a range overlaps another when one that starts before it has not
    // ended, or the next one starts inside it.
    std::vector<bool> overlapped(ranges_.size(), false);
    uint64_t reach = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const Range& r = *order[i];
        const bool sameGroup =
            i > 0 && order[i - 1]->interfaceType == r.interfaceType && order[i - 1]->bus == r.bus;
        if (!sameGroup) {
            reach = 0;
        }
        bool over = sameGroup && reach > r.begin;
        if (i + 1 < order.size()) {
            const Range& next = *order[i + 1];
            over = over || (next.interfaceType == r.interfaceType && next.bus == r.bus &&
                            next.begin < uint64_t{r.begin} + r.size);
        }
        overlapped[static_cast<size_t>(order[i] - ranges_.data())] = over;
        reach = std::max(reach, uint64_t{r.begin} + r.size);
    }
    for (size_t i = 0; i < ranges_.size(); ++i) {
        ranges_[i].overlapped = overlapped[i];
    }
    hit_ = Range{};
}

PortRoutes::Decode PortRoutes::Search(uint32_t interfaceType, uint32_t bus, uint32_t port) {
    for (const Range& r : ranges_) {
        if (port - r.begin < r.size && r.bus == bus && r.interfaceType == interfaceType) {
            if (!r.overlapped && r.adapter != nullptr) {
                hit_ = r;
            }
            return {r.adapter, port - r.base};
        }
    }
    return {};
}

}  // namespace sim
