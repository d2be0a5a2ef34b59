#include "tool/io_ranges.h"

#include "tool/format.h"

namespace tool {

namespace {

constexpr uint32_t kLastBus = 0xFF;

const sim::ConfigSpace* SpaceOf(const sim::Machine& machine, const sim::PciFunctionConfig& f) {
    return machine.PciFunction(f.bus, f.device, f.function);
}

}  // namespace

std::string RangeText(const IoRange& range) {
    return Hex(range.first) + "-" + Hex(range.last);
}

std::optional<IoRange> ControllerRange(const sim::ConfigSpace& space) {
    std::optional<IoRange> range;
    space.ForEachIoRange([&](const sim::ConfigSpace::BarDecode& bar, bool) {
        range = IoRange{bar.base, bar.base + (bar.size == 0 ? 0 : bar.size - 1)};
        return true;
    });
    return range;
}

std::vector<Shadow> ShadowsOf(const sim::Machine& machine, const sim::PciFunctionConfig& f) {
    std::vector<Shadow> out;
    const sim::ConfigSpace* space = SpaceOf(machine, f);
    std::optional<IoRange> mine = space ? ControllerRange(*space) : std::nullopt;
    if (!mine) {
        return out;
    }
    for (const sim::PciFunctionConfig& g : machine.config().pci) {
        if (&g == &f) {
            break;  // only those before it take its ports first
        }
        const sim::ConfigSpace* other = SpaceOf(machine, g);
        if (g.bus != f.bus || other == nullptr || other == space) {
            continue;
        }
        other->ForEachIoRange([&](const sim::ConfigSpace::BarDecode& bar, bool) {
            IoRange theirs{bar.base, bar.base + (bar.size == 0 ? 0 : bar.size - 1)};
            if (bar.size != 0 && theirs.first <= mine->last && mine->first <= theirs.last) {
                out.push_back({&g, *mine, theirs});
                return true;
            }
            return false;
        });
    }
    return out;
}

const sim::PciFunctionConfig* FunctionAt(const sim::Machine& machine, uint32_t bus, uint32_t device,
                                         uint32_t function) {
    if (bus > kLastBus) {
        return nullptr;
    }
    for (const sim::PciFunctionConfig& f : machine.config().pci) {
        if (f.bus == bus && f.device == device && f.function == function) {
            return &f;
        }
    }
    return nullptr;
}

}  // namespace tool
