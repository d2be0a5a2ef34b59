#include "sim/bridge_path.h"

#include <algorithm>

#include "bus/pci_registers.h"
#include "sim/pci_bridge.h"

namespace sim {

BridgePaths::BridgePaths(std::vector<Bridge> bridges, const std::vector<uint8_t>& functionBuses)
    : bridges_(std::move(bridges)) {
    roots_[0] = true;
    for (uint8_t bus : functionBuses) {
        const bool covered = std::any_of(bridges_.begin(), bridges_.end(), [bus](const Bridge& b) {
            return bridge::ClaimsBus(*b.space, bus);
        });
        roots_[bus] = roots_[bus] || !covered;
    }
    for (unsigned bus = 0; bus < kBuses; ++bus) {
        if (roots_[bus]) {
            rootList_.push_back(static_cast<uint8_t>(bus));
        }
    }
}

// On one bus every bridge sees a type 1 request; the first one by address that claims it
// takes it (two that claim one bus are a fault of the machine's numbering).
const BridgePaths::Bridge* BridgePaths::Claimant(uint32_t on, uint32_t bus) const {
    for (const Bridge& b : bridges_) {
        if (b.bus == on && bridge::ClaimsBus(*b.space, bus)) {
            return &b;
        }
    }
    return nullptr;
}

template <typename Hop>
BridgePaths::Walked BridgePaths::Walk(uint8_t root, uint32_t bus, Hop hop) const {
    Walked w;
    w.last = root;
    std::bitset<kBuses> passed;
    passed[root] = true;
    while (const Bridge* b = Claimant(w.last, bus)) {
        const uint8_t secondary = bridge::SecondaryBus(*b->space);
        if (passed[secondary]) {
            w.loops = true;
            break;
        }
        hop(b);
        ++w.count;
        w.last = secondary;
        passed[secondary] = true;
        if (secondary == bus) {
            w.reached = true;
            break;
        }
    }
    return w;
}

BridgePaths::Arrival BridgePaths::Arrive(uint32_t bus) const {
    if (IsRoot(bus)) {
        return {true, false};
    }
    Arrival a;
    for (uint8_t root : rootList_) {
        if (Claimant(root, bus) == nullptr) {
            continue;  // what most requests of a scan meet: a bus no bridge leads to
        }
        const Walked w = Walk(root, bus, [](const Bridge*) {});
        if (w.reached) {
            return {true, true};
        }
        a.crossed = a.crossed || w.count > 0;
    }
    return a;
}

template <typename Visit>
bool BridgePaths::ForEachHop(uint32_t bus, Visit visit) const {
    if (IsRoot(bus)) {
        return true;
    }
    for (uint8_t root : rootList_) {
        if (Walk(root, bus, [](const Bridge*) {}).reached) {
            Walk(root, bus, visit);
            return true;
        }
    }
    return false;
}

BridgePaths::Path BridgePaths::Find(uint32_t bus) const {
    Path best;
    best.reached = IsRoot(bus);
    best.root = best.last = static_cast<uint8_t>(bus);
    for (size_t i = 0; !best.reached && i < rootList_.size(); ++i) {
        Path p;
        p.root = rootList_[i];
        const Walked w = Walk(p.root, bus, [&p](const Bridge* b) { p.hops[p.count++] = b; });
        p.reached = w.reached;
        p.loops = w.loops;
        p.last = w.last;
        if (i == 0 || p.reached || p.count > best.count) {
            best = p;
        }
    }
    return best;
}

bool BridgePaths::ForwardsIo(uint32_t bus, uint32_t port) const {
    bool forwarded = true;
    const bool reached = ForEachHop(bus, [&](const Bridge* b) {
        forwarded = forwarded && bridge::ForwardsIo(*b->space, port);
    });
    return reached && forwarded;
}

// Part: some ports cross and some do not, or the range wraps round past the top of the
// port space; only port by port can say which.
BridgePaths::Reach BridgePaths::ForwardsIoRange(uint32_t bus, uint32_t first, uint32_t size) const {
    if (size == 0 || IsRoot(bus)) {
        return Reach::All;
    }
    const uint64_t last = uint64_t{first} + size - 1;
    bool none = false, all = last <= 0xFFFFFFFF;
    const bool reached = ForEachHop(bus, [&](const Bridge* b) {
        const bridge::IoWindow w = bridge::Window(*b->space);
        if (!bridge::IoForwardingOn(*b->space) || w.closed() || w.limit < first || w.base > last) {
            none = true;
        }
        all = all && w.base <= first && last <= w.limit;
    });
    if (!reached || none) {
        return Reach::None;
    }
    return all ? Reach::All : Reach::Part;
}

void ProgramFirmwareIoWindows(std::vector<PciFunctionConfig>& functions) {
    std::vector<ConfigSpace> spaces;
    spaces.reserve(functions.size());
    for (const PciFunctionConfig& f : functions) {
        spaces.emplace_back(f);
    }
    constexpr uint64_t kBlock = 0x1000;
    for (size_t i = 0; i < functions.size(); ++i) {
        PciFunctionConfig& f = functions[i];
        if (f.headerType != bus::kPciLayoutBridge || f.ioWindow) {
            continue;
        }
        const uint8_t secondary = bridge::SecondaryBus(spaces[i]);
        const uint8_t subordinate = bridge::SubordinateBus(spaces[i]);
        uint64_t low = UINT64_MAX, high = 0;
        uint64_t wideLow = UINT64_MAX, wideHigh = 0;
        for (size_t j = 0; j < functions.size(); ++j) {
            if (functions[j].bus < secondary || functions[j].bus > subordinate) {
                continue;
            }
            for (unsigned k = 0; k < spaces[j].barCount(); ++k) {
                const ConfigSpace::BarDecode bar = spaces[j].Bar(k);
                if (!bar.implemented || !bar.io || bar.size == 0) {
                    continue;
                }
                const uint64_t end = uint64_t{bar.base} + bar.size - 1;
                wideLow = std::min<uint64_t>(wideLow, bar.base);
                wideHigh = std::max(wideHigh, end);
                if (end <= 0xFFFF) {
                    low = std::min<uint64_t>(low, bar.base);
                    high = std::max(high, end);
                }
            }
        }
        const bool wide = f.io32.value_or(wideLow != UINT64_MAX && wideHigh > 0xFFFF);
        if (wide) {
            low = wideLow;
            high = std::min<uint64_t>(wideHigh, 0xFFFFFFFF);
        }
        IoWindowConfig w;
        if (low == UINT64_MAX) {
            w.base = wide ? 0xFFFFF000 : 0xF000;
            w.limit = 0x0FFF;
        } else {
            w.base = static_cast<uint32_t>(low & ~(kBlock - 1));
            w.limit = static_cast<uint32_t>(high | (kBlock - 1));
        }
        f.ioWindow = w;
        f.io32 = wide;
    }
}

}  // namespace sim
