// The machine as a whole: who decodes which port, and the hooks tests observe it through.
#include "sim/machine.h"

#include <algorithm>
#include <cstring>

#include "bus/pci_registers.h"
#include "sim/machine_impl.h"

namespace sim {

namespace {
constexpr uint32_t kInterfaceEisa = 2;
constexpr uint32_t kInterfacePci = 5;
constexpr uint32_t kEisaSlotShift = 12;
constexpr uint32_t kPortReadFailed = 0xC0000001;  // STATUS_UNSUCCESSFUL
constexpr char kDetectionDosName[] = "NetDTect";
constexpr char kDetectionDevicePath[] = "\\Device\\NetDTect";

uint32_t AllOnes(unsigned width) {
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}
uint64_t AddressKey(uint64_t bus, uint64_t device, uint64_t function) {
    return bus << 16 | device << 8 | function;
}
uint64_t AddressKey(const Machine::Impl::Function& f) {
    return AddressKey(f.bus, f.device, f.function);
}
}  // namespace

Machine::Impl::Impl(const MachineConfig& c, Machine& owner) : machine(owner), config(c) {
    std::vector<PciFunctionConfig> programmed = c.pci;
    ProgramFirmwareIoWindows(programmed);
    pci.reserve(c.pci.size());
    for (const PciFunctionConfig& f : programmed) {
        bool multiFunction = false;
        for (const PciFunctionConfig& g : c.pci) {
            multiFunction |=
                f.function == 0 && g.function != 0 && g.bus == f.bus && g.device == f.device;
        }
        Function fn{f.bus, f.device, f.function, ConfigSpace(f, multiFunction), nullptr};
        if (f.adapter) {
            fn.adapter = std::make_unique<Controller>(*f.adapter, Controller::Bus::Pci, clock);
        }
        pci.push_back(std::move(fn));
    }
    byAddress.resize(pci.size());
    for (uint32_t i = 0; i < byAddress.size(); ++i) {
        byAddress[i] = i;
    }
    std::stable_sort(byAddress.begin(), byAddress.end(), [this](uint32_t a, uint32_t b) {
        return AddressKey(pci[a]) < AddressKey(pci[b]);
    });
    std::vector<BridgePaths::Bridge> bridges;
    std::vector<uint8_t> buses;
    for (uint32_t i : byAddress) {
        addressKeys.push_back(AddressKey(pci[i]));
        const Function& f = pci[i];
        buses.push_back(f.bus);
        if (f.space.headerType() == bus::kPciLayoutBridge) {
            bridges.push_back({f.bus, f.device, f.function, &f.space, i});
        }
    }
    bridgePaths = BridgePaths(std::move(bridges), buses);
    for (const EisaSlotConfig& e : c.eisa) {
        eisa.push_back(
            {e.bus, e.slot, std::make_unique<Controller>(e.adapter, Controller::Bus::Eisa, clock)});
    }
    // The framework's own link lies under whatever a program defines on top of it.
    if (c.detectionDevice != DetectionDevice::Missing) {
        dos.Preset(kDetectionDosName, kDetectionDevicePath);
    }
    for (const DosNameConfig& d : c.dosNames) {
        dos.Preset(d.name, d.target);
    }
}

// The first function at that address, in machine order.
Machine::Impl::Function* Machine::Impl::FindFunction(uint32_t bus, uint32_t device,
                                                     uint32_t function) {
    const uint64_t key = AddressKey(bus, device, function);
    auto at = std::lower_bound(addressKeys.begin(), addressKeys.end(), key);
    if (at == addressKeys.end() || *at != key) {
        return nullptr;
    }
    return &pci[byAddress[static_cast<size_t>(at - addressKeys.begin())]];
}

// A request for a root bus reaches its functions at once; one for another bus only where
// the bridges claiming it, as they stand now, hand it down to that bus.  No bridge on the
// root bus claims it: a bus that does not exist.  A bridge claims it but the bus it leads
// to has no bridge that takes it further: the request ends there in a master abort, which
// the framework hands back as an empty slot.
ConfigTarget Machine::Impl::RequestTarget(uint32_t bus, uint32_t device, uint32_t function) {
    if (bus >= BridgePaths::kBuses) {
        return {nullptr, false};
    }
    const BridgePaths::Arrival arrival = bridgePaths.Arrive(bus);
    if (!arrival.reached) {
        return {nullptr, arrival.crossed};
    }
    Function* f = FindFunction(bus, device, function);
    return {f ? &f->space : nullptr, true};
}

uint32_t Machine::Impl::TransferLimit(uint64_t number) const {
    for (const ShortTransfer& cut : config.configShort) {
        if (cut.request == number) {
            return cut.length;
        }
    }
    return ConfigSpace::kSize;
}

// Who decodes a port access.  PCI: the first function in machine order on the access's
// bus whose I/O decoding is on, where the bridges above it forward the port, and one of
// whose I/O BARs, as it stands now, covers the port; the controller behind its first I/O
// BAR takes it (another range of it answers all ones).  EISA: the slot's 4 KiB, slot
// number in bits 12-15.  The table keeps the ranges in this order: the first that covers a
// port decodes it.
void Machine::Impl::BuildRoutes() {
    routes.Clear();
    routesStale = false;
    for (Function& f : pci) {
        f.space.ForEachIoRange([&](const ConfigSpace::BarDecode& bar, bool first) {
            Controller* adapter = first ? f.adapter.get() : nullptr;
            switch (bridgePaths.ForwardsIoRange(f.bus, bar.base, bar.size)) {
                case BridgePaths::Reach::All:
                    routes.Add(kInterfacePci, f.bus, bar.base, bar.size, adapter);
                    break;
                case BridgePaths::Reach::None:
                    break;
                case BridgePaths::Reach::Part:
                    // A window cuts the range: only its forwarded 4 KiB blocks decode.
                    AddForwardedBlocks(f.bus, bar.base, bar.size, adapter);
                    break;
            }
            return false;
        });
    }
    for (EisaSlot& e : eisa) {
        routes.Add(kInterfaceEisa, e.bus, uint32_t{e.slot} << kEisaSlotShift, 1u << kEisaSlotShift,
                   e.adapter.get());
    }
}

// Bridge windows are whole 4 KiB blocks (PCI-to-PCI Bridge Arch. 1.1, 3.2.5.6), so each
// block of the range is forwarded whole or not at all.
void Machine::Impl::AddForwardedBlocks(uint32_t bus, uint32_t base, uint32_t size,
                                       Controller* adapter) {
    constexpr uint64_t kBlock = 0x1000;
    const uint64_t end = std::min(uint64_t{base} + size, uint64_t{1} << 32);
    for (uint64_t at = base; at < end;) {
        const uint64_t next = std::min((at & ~(kBlock - 1)) + kBlock, end);
        if (bridgePaths.ForwardsIo(bus, static_cast<uint32_t>(at))) {
            routes.AddPart(kInterfacePci, bus, static_cast<uint32_t>(at),
                           static_cast<uint32_t>(next - at), base, adapter);
        }
        at = next;
    }
}

bool Machine::Impl::OpenObject(const std::string& target, Object* object) const {
    if (config.detectionDevice != DetectionDevice::Missing &&
        EqualNoCase(target, kDetectionDevicePath)) {
        *object = {true, 0};
        return true;
    }
    for (size_t i = 0; i < config.devices.size(); ++i) {
        if (EqualNoCase(target, "\\Device\\" + config.devices[i].name)) {
            *object = {false, i};
            return true;
        }
    }
    return false;
}

Machine::Machine(const MachineConfig& config) : impl_(std::make_unique<Impl>(config, *this)) {}
Machine::~Machine() = default;

uint32_t Machine::ReadPort(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                           void* value) {
    Impl& m = *impl_;
    ++m.clock.now;
    ++m.stats.port_reads;
    // A framework read that fails leaves the caller's variable as it was.
    if (m.stats.port_reads == m.config.portReadFailAt) {
        return m.FailPortRead(m.stats.port_reads, interfaceType, bus, port, width);
    }
    if (m.shortcut.Read(interfaceType, bus, port, width, value)) {
        return 0;
    }
    return m.ReadRouted(interfaceType, bus, port, width, value);
}

uint32_t Machine::WritePort(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                            uint32_t value) {
    Impl& m = *impl_;
    ++m.clock.now;  // a write: port_writes is the accesses less the reads
    if (m.shortcut.Write(interfaceType, bus, port, width, value)) {
        return 0;
    }
    return m.WriteRouted(interfaceType, bus, port, width, value);
}

uint32_t Machine::Impl::ReadRouted(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                   unsigned width, void* value) {
    const Decode d = Route(interfaceType, bus, port);
    shortcut.Take(routes, interfaceType, bus, port, d);
    const uint32_t v = d.adapter ? d.adapter->Read(d.offset, width) : AllOnes(width);
    if (value == nullptr) {
        return 0;
    }
    if (width == 1) {
        *static_cast<uint8_t*>(value) = static_cast<uint8_t>(v);
    } else if (width == 2) {
        const uint16_t half = static_cast<uint16_t>(v);
        std::memcpy(value, &half, 2);
    } else if (width == 4) {
        std::memcpy(value, &v, 4);
    }
    return 0;
}

uint32_t Machine::Impl::WriteRouted(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                    unsigned width, uint32_t value) {
    const Decode d = Route(interfaceType, bus, port);
    shortcut.Take(routes, interfaceType, bus, port, d);
    return d.adapter ? d.adapter->Write(d.offset, width, value) : 0;
}

void Machine::UseShortcut(bool on) {
    impl_->shortcut.Enable(on);
}

void Machine::Trace(const char* line) {
    if (impl_->recording.trace) {
        impl_->trace.emplace_back(line ? line : "");
    }
}

void Machine::SetRecording(const Recording& recording) {
    impl_->recording = recording;
}
const Recording& Machine::recording() const {
    return impl_->recording;
}

const Stats& Machine::stats() const {
    Stats& s = impl_->stats;
    s.port_writes = impl_->clock.now - s.port_reads;
    s.eeprom_line_violations = 0;
    s.mii_line_violations = 0;
    s.eeprom_timing_violations = 0;
    s.eeprom_writes = 0;
    auto add = [&s](const Controller* c) {
        if (c != nullptr) {
            s.eeprom_line_violations += c->eepromViolations().total();
            s.mii_line_violations += c->mgmtViolations().total();
            s.eeprom_timing_violations += c->eepromTimingViolations();
            s.eeprom_writes += c->eeprom() != nullptr ? c->eeprom()->writes() : 0;
        }
    };
    for (const Impl::Function& f : impl_->pci) {
        add(f.adapter.get());
    }
    for (const Impl::EisaSlot& e : impl_->eisa) {
        add(e.adapter.get());
    }
    return s;
}
const MachineConfig& Machine::config() const {
    return impl_->config;
}
const std::vector<std::string>& Machine::trace() const {
    return impl_->trace;
}
std::vector<std::string> Machine::LeftoverDosNames() const {
    return impl_->dos.Leftover();
}
const std::vector<OsCall>& Machine::journal() const {
    return impl_->journal;
}
const std::vector<ConfigRequestRecord>& Machine::configRequests() const {
    return impl_->configRequests;
}
const Happenings& Machine::happenings() const {
    return impl_->happenings;
}

uint32_t Machine::Impl::FailPortRead(uint64_t number, uint32_t interfaceType, uint32_t bus,
                                     uint32_t port, unsigned width) {
    if (recording.happenings) {
        happenings.failedPortReads.push_back({number, interfaceType, bus, port, width});
    }
    return kPortReadFailed;
}

const BridgePaths& Machine::bridgePaths() const {
    return impl_->bridgePaths;
}

const ConfigSpace* Machine::PciFunction(uint8_t bus, uint8_t device, uint8_t function) const {
    Impl::Function* f = impl_->FindFunction(bus, device, function);
    return f ? &f->space : nullptr;
}

Controller* Machine::PciAdapter(uint8_t bus, uint8_t device, uint8_t function) {
    Impl::Function* f = impl_->FindFunction(bus, device, function);
    return f ? f->adapter.get() : nullptr;
}

Controller* Machine::EisaAdapter(uint8_t bus, uint8_t slot) {
    for (Impl::EisaSlot& e : impl_->eisa) {
        if (e.bus == bus && e.slot == slot) {
            return e.adapter.get();
        }
    }
    return nullptr;
}

std::vector<std::string> Machine::DosMappings(const std::string& name) const {
    return impl_->dos.Mappings(name);
}

uint32_t Machine::lastError() const {
    return impl_->lastError;
}

}  // namespace sim
