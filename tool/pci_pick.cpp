#include "tool/pci_pick.h"

#include "bus/eisa.h"
#include "bus/pci_header.h"
#include "tool/errors.h"
#include "tool/format.h"
#include "tool/models.h"
#include "tool/slot.h"
#include "velmar3.h"

namespace tool {

namespace {

// The base as the library takes it from an I/O register (bus/probe_io_base.cpp).
constexpr uint32_t kIoBaseMask = 0xFFFFFFF0;

AdapterTarget EisaTarget(const sim::MachineConfig& config, const std::string& selector,
                         const std::string& option) {
    EisaLocation where = ParseEisaLocation(selector, option);
    for (const sim::EisaSlotConfig& e : config.eisa) {
        if (e.bus == where.bus && e.slot == where.slot) {
            AdapterTarget t;
            t.busType = VELMAR3_BUS_EISA;
            t.bus = e.bus;
            t.slot = e.slot;
            t.location = EisaSlotName(e.bus, e.slot);
            t.title = t.location + " Velmar-3 EISA adapter";
            t.adapter = &e.adapter;
            return t;
        }
    }
    throw BadInput(option + " " + selector + ": the machine has no EISA adapter in slot " +
                   std::to_string(where.slot) + " of EISA bus " + std::to_string(where.bus));
}

}  // namespace

const sim::PciFunctionConfig& PickAdapter(const sim::MachineConfig& config,
                                          const std::string& selector, const std::string& option) {
    if (selector.empty()) {
        throw BadInput(option +
                       ": name the adapter, as bb:dd.f or eisa:BUS:SLOT (velmar3 machine show "
                       "lists them)");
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

bool AdapterTarget::pci() const {
    return busType == VELMAR3_BUS_PCI;
}

AdapterTarget PickTarget(const sim::MachineConfig& config, const std::string& selector,
                         const std::string& option) {
    if (IsEisaLocation(selector)) {
        return EisaTarget(config, selector, option);
    }
    const sim::PciFunctionConfig& f = PickAdapter(config, selector, option);
    AdapterTarget t;
    t.busType = VELMAR3_BUS_PCI;
    t.bus = f.bus;
    t.slot = bus::PciSlotNumber(f.device, f.function);
    t.device = f.device;
    t.function = f.function;
    t.location = SlotName(f.bus, f.device, f.function);
    t.title = t.location + " " + IdsWithName(f.vendorId, f.deviceId);
    t.adapter = &*f.adapter;
    return t;
}

uint32_t TargetIoBase(const sim::Machine& machine, const AdapterTarget& t) {
    if (!t.pci()) {
        return bus::EisaSlotIoBase(t.slot);
    }
    const sim::ConfigSpace* space =
        machine.PciFunction(static_cast<uint8_t>(t.bus), t.device, t.function);
    const uint16_t command = space ? space->command() : 0;
    if ((command & bus::kPciCommandIoEnable) == 0) {
        throw RunFailed(t.location + ": I/O decoding is off (command register " + Hex(command, 4) +
                        "): the adapter cannot be reached");
    }
    for (uint32_t index = 0; index < bus::kPciBarCount; ++index) {
        const uint32_t bar = space->Read(bus::PciBarOffset(index), 4);
        if ((bar & bus::kPciBarIoSpace) != 0) {
            return bar & kIoBaseMask;
        }
    }
    throw RunFailed(t.location + ": no I/O base address register: the adapter cannot be reached");
}

sim::Controller& TargetController(sim::Machine& machine, const AdapterTarget& t) {
    sim::Controller* c =
        t.pci() ? machine.PciAdapter(static_cast<uint8_t>(t.bus), t.device, t.function)
                : machine.EisaAdapter(static_cast<uint8_t>(t.bus), static_cast<uint8_t>(t.slot));
    if (c == nullptr) {
        throw RunFailed(t.location + ": no controller there");
    }
    return *c;
}

}  // namespace tool
