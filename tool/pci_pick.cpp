#include "tool/pci_pick.h"

#include "tool/errors.h"
#include "tool/format.h"
#include "tool/slot.h"

namespace tool {

const sim::PciFunctionConfig& PickAdapter(const sim::MachineConfig& config,
                                          const std::string& selector, const std::string& option) {
    if (selector.empty()) {
        throw BadInput(option + ": name the adapter, as bb:dd.f (velmar3 machine show lists them)");
    }
    SlotSelector s = ParseSlotSelector(selector, option);
    const sim::PciFunctionConfig* pick = nullptr;
    size_t matches = 0;
    for (const sim::PciFunctionConfig& f : config.pci) {
        if (s.Matches(f.bus, f.device, f.function)) {
            ++matches;
            pick = &f;
        }
    }
    if (matches != 1) {
        throw BadInput(option + " " + selector + ": " +
                       (matches == 0 ? "no PCI function of the machine is there"
                                     : std::to_string(matches) +
                                           " PCI functions match; give bus:device.function"));
    }
    if (!pick->adapter) {
        throw BadInput(option + " " + selector + ": " +
                       SlotName(pick->bus, pick->device, pick->function) +
                       " has no adapter block (no controller behind it)");
    }
    return *pick;
}

uint32_t AdapterIoBase(const sim::Machine& machine, const sim::PciFunctionConfig& f) {
    const sim::ConfigSpace* space = machine.PciFunction(f.bus, f.device, f.function);
    std::string name = SlotName(f.bus, f.device, f.function);
    if (space == nullptr || (space->command() & 1) == 0) {
        throw RunFailed(name + ": I/O decoding is off (command register " +
                        Hex(space ? space->command() : 0, 4) + "): the adapter cannot be reached");
    }
    for (unsigned i = 0; i < space->barCount(); ++i) {
        sim::ConfigSpace::BarDecode bar = space->Bar(i);
        if (bar.implemented && bar.io) {
            return bar.base;
        }
    }
    throw RunFailed(name + ": no I/O base address register: the adapter cannot be reached");
}

}  // namespace tool
