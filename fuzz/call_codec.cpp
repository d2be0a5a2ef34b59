/*
 * Turns the arguments a fuzz input decoded into the values an export call takes on one given
 * machine. Picks are reduced modulo the list they index, so a pick from 0 to 63 lands on an entry
 * of any non-empty list. Resolve overwrites its argument in place and leaves from at 0, so
 * resolving twice changes nothing.
 */
#include "fuzz/call_codec.h"

namespace fuzz {

namespace {

constexpr uint32_t kBusTypePci = 5;
constexpr uint32_t kBusTypeEisa = 2;

// The I/O base a PCI function's first I/O register holds at power-up (0: none).
uint32_t FirstIoBase(const sim::PciFunctionConfig& f) {
    for (const auto& bar : f.bars) {
        if (bar && bar->io) {
            return bar->base & ~3u;
        }
    }
    return 0;
}

}  // namespace

void Resolve(AdapterArgs& a, const sim::MachineConfig& m) {
    if (a.from == 1 && !m.pci.empty()) {
        const sim::PciFunctionConfig& f = m.pci[a.pick % m.pci.size()];
        // The slot packs the function above the five device bits: device 3, function 2 gives 3 | 2
        // << 5 = 67.
        a = {0,
             0,
             f.bus,
             kBusTypePci,
             uint32_t{f.device} | uint32_t{f.function} << 5,
             FirstIoBase(f)};
    } else if (a.from == 2 && !m.eisa.empty()) {
        const sim::EisaSlotConfig& e = m.eisa[a.pick % m.eisa.size()];
        a = {0, 0, e.bus, kBusTypeEisa, e.slot, 0};
    } else if (a.from != 0) {
        // A pick from an empty list ends as four zeros, just like from 3.
        a = {};
    }
}

std::optional<std::string> DeviceArgument(const PairCall& c, const sim::MachineConfig& m) {
    switch (c.name) {
        case 0:
            return std::nullopt;
        case 2:
            return c.device;
        case 3:
            if (!m.devices.empty()) {
                return m.devices[c.pick % m.devices.size()].name;
            }
            return std::string();
        default:
            return std::string();
    }
}

}  // namespace fuzz
