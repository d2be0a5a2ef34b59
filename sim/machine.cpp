// The machine as a whole: who decodes which port, and the hooks tests observe it through.
#include "sim/machine.h"

#include <algorithm>
#include <cstring>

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
            fn.adapter = std::make_unique<Controller>(*f.adapter, Controller::Bus::Pci);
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
        if (f.space.headerType() == 1) {
            bridges.push_back({f.bus, f.device, f.function, &f.space, i});
        }
    }
    bridgePaths = BridgePaths(std::move(bridges), buses);
    for (const EisaSlotConfig& e : c.eisa) {
        eisa.push_back(
            {e.bus, e.slot, std::make_unique<Controller>(e.adapter, Controller::Bus::Eisa)});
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

// PCI: the first function on the bus with I/O decoding on whose I/O BAR, as it stands now,
// covers the port, where the bridges above it forward the port; its first I/O BAR leads to
// its controller.  EISA: the slot's 4 KiB.
// BuildRoutes lays these ranges out in that order; Decoded searches configuration space.
namespace {

// Every I/O range a function answers, with the controller behind the first of them.
template <typename Visit>
bool ForEachIoRange(Machine::Impl::Function& f, Visit visit) {
    return f.space.ForEachIoRange([&](const ConfigSpace::BarDecode& bar, bool first) {
        return visit(bar.base, bar.size, first ? f.adapter.get() : nullptr);
    });
}

}  // namespace

void Machine::Impl::BuildRoutes() {
    routes.Clear();
    bool cut = false;
    for (Function& f : pci) {
        ForEachIoRange(f, [&](uint32_t base, uint32_t size, Controller* adapter) {
            switch (bridgePaths.ForwardsIoRange(f.bus, base, size)) {
                case BridgePaths::Reach::All:
                    routes.Add(kInterfacePci, f.bus, base, size, adapter);
                    break;
                case BridgePaths::Reach::None:
                    break;
                case BridgePaths::Reach::Part:
                    cut = true;
                    break;
            }
            return false;
        });
    }
    if (cut) {
        StopRouteTable();  // a bridge's window cuts a range: decoded port by port
        return;
    }
    for (EisaSlot& e : eisa) {
        routes.Add(kInterfaceEisa, e.bus, uint32_t{e.slot} << kEisaSlotShift, 1u << kEisaSlotShift,
                   e.adapter.get());
    }
    routes.Finish();
    routeState = RouteState::Ready;
}

Machine::Impl::Decode Machine::Impl::Decoded(uint32_t interfaceType, uint32_t bus, uint32_t port) {
    if (interfaceType == kInterfacePci) {
        for (Function& f : pci) {
            Decode found;
            bool hit = f.bus == bus && bridgePaths.ForwardsIo(bus, port) &&
                       ForEachIoRange(f, [&](uint32_t base, uint32_t size, Controller* adapter) {
                           if (port - base >= size) {
                               return false;
                           }
                           found = adapter ? Decode{adapter, port - base} : Decode{};
                           return true;
                       });
            if (hit) {
                return found;
            }
        }
    } else if (interfaceType == kInterfaceEisa) {
        uint32_t slot = port >> kEisaSlotShift;
        for (EisaSlot& e : eisa) {
            if (e.bus == bus && e.slot == slot) {
                return {e.adapter.get(), port & ((1u << kEisaSlotShift) - 1)};
            }
        }
    }
    return {};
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

Machine::Machine(const MachineConfig& config) : impl_(std::make_unique<Impl>(config, *this)) {
    SetPortRoutines({ReadUcharRoutine, WriteUcharRoutine, WriteUshortRoutine});
}
Machine::~Machine() = default;

// The library's usual accesses (a byte of a data window, the DIO address, at the range that
// answered last, of an adapter no probe listens to) take a short way that calls nothing
// else; every other access, the routed one.  The three routines the glue calls directly
// take the short way first, as ReadPort and WritePort do.
uint32_t Machine::ReadUcharRoutine(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                   uint8_t* value, host::Platform* platform) {
    Machine& m = *static_cast<Machine*>(platform);
    ++m.portReads_;
    const ShortWay& s = m.shortWay_;
    if (port - s.window < s.readWindowSize && bus == s.bus && interfaceType == s.interfaceType &&
        value != nullptr && s.adapter->Settle()) {
        *value = s.adapter->ReadWindow(reg::kDioData + (port - s.window));
        return 0;
    }
    return ReadUcharRouted(interfaceType, bus, port, value, platform);
}

uint32_t Machine::WriteUcharRoutine(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                    uint8_t value, host::Platform* platform) {
    Machine& m = *static_cast<Machine*>(platform);
    ++m.portWrites_;
    const ShortWay& s = m.shortWay_;
    if (port - s.window < s.windowSize && bus == s.bus && interfaceType == s.interfaceType &&
        s.adapter->Settle()) {
        return s.adapter->WriteWindow(reg::kDioData + (port - s.window), value);
    }
    return WriteUcharRouted(interfaceType, bus, port, value, platform);
}

uint32_t Machine::WriteUshortRoutine(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                     uint16_t value, host::Platform* platform) {
    Machine& m = *static_cast<Machine*>(platform);
    ++m.portWrites_;
    const ShortWay& s = m.shortWay_;
    if (port == s.dioAddress && bus == s.bus && interfaceType == s.interfaceType &&
        s.adapter->Settle()) {
        s.adapter->WriteDioAddress(value);
        return 0;
    }
    return WriteUshortRouted(interfaceType, bus, port, value, platform);
}

uint32_t Machine::ReadUcharRouted(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                  uint8_t* value, host::Platform* platform) {
    Machine& m = *static_cast<Machine*>(platform);
    // A framework read that fails leaves the caller's variable as it was.
    if (m.impl_->config.portReadFailAt == m.portReads_) {
        return m.impl_->FailPortRead(m.portReads_, interfaceType, bus, port, 1);
    }
    return m.impl_->ReadRouted(interfaceType, bus, port, 1, value);
}
uint32_t Machine::WriteUcharRouted(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                   uint8_t value, host::Platform* platform) {
    return static_cast<Machine*>(platform)->impl_->WriteRouted(interfaceType, bus, port, 1, value);
}
uint32_t Machine::WriteUshortRouted(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                    uint16_t value, host::Platform* platform) {
    return static_cast<Machine*>(platform)->impl_->WriteRouted(interfaceType, bus, port, 2, value);
}

void Machine::Impl::TakeShortWay() {
    ShortWay& shortWay = machine.shortWay_;
    shortWay = {};
    const PortRoutes::Front f = routes.front();
    if (f.size == 0 || !f.adapter->Quiet()) {
        return;
    }
    const uint32_t dio = f.base + reg::kDioAddress;
    const uint32_t window = f.base + reg::kDioData;
    if (dio - f.begin < f.size) {
        shortWay.dioAddress = dio;
    }
    if (window - f.begin < f.size && f.size - (window - f.begin) >= 4) {
        shortWay.window = window;
        shortWay.windowSize = 4;
        shortWay.readWindowSize = config.portReadFailAt > machine.portReads_ ? 0 : 4;
    }
    shortWay.interfaceType = f.interfaceType;
    shortWay.bus = f.bus;
    shortWay.adapter = f.adapter;
}

uint32_t Machine::ReadPort(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                           void* value) {
    if (width == 1) {
        return ReadUcharRoutine(interfaceType, bus, port, static_cast<uint8_t*>(value), this);
    }
    ++portReads_;
    if (impl_->config.portReadFailAt == portReads_) {
        return impl_->FailPortRead(portReads_, interfaceType, bus, port, width);
    }
    return impl_->ReadRouted(interfaceType, bus, port, width, value);
}

uint32_t Machine::Impl::ReadRouted(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                   unsigned width, void* value) {
    Decode d = Route(interfaceType, bus, port);
    TakeShortWay();
    uint32_t v = d.adapter ? d.adapter->Read(d.offset, width) : AllOnes(width);
    if (value && width <= 4) {
        std::memcpy(value, &v, width);
    }
    return 0;
}

uint32_t Machine::WritePort(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                            uint32_t value) {
    if (width == 1) {
        return WriteUcharRoutine(interfaceType, bus, port, static_cast<uint8_t>(value), this);
    }
    if (width == 2) {
        return WriteUshortRoutine(interfaceType, bus, port, static_cast<uint16_t>(value), this);
    }
    ++portWrites_;
    return impl_->WriteRouted(interfaceType, bus, port, width, value);
}

uint32_t Machine::Impl::WriteRouted(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                    unsigned width, uint32_t value) {
    Decode d = Route(interfaceType, bus, port);
    TakeShortWay();
    if (d.adapter) {
        d.adapter->Write(d.offset, width, value);
    }
    return 0;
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
    s.port_reads = portReads_;
    s.port_writes = portWrites_;
    s.eeprom_line_violations = 0;
    s.mii_line_violations = 0;
    s.eeprom_writes = 0;
    auto add = [&s](const Controller* c) {
        if (c != nullptr) {
            s.eeprom_line_violations += c->eepromViolations().total();
            s.mii_line_violations += c->mgmtViolations().total();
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

ConfigSpace* Machine::PciFunction(uint8_t bus, uint8_t device, uint8_t function) {
    impl_->StopRouteTable();  // the caller may change configuration space at any time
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

Machine::Impl& Machine::impl() {
    impl_->StopRouteTable();
    return *impl_;
}

uint32_t Machine::lastError() const {
    return impl_->lastError;
}

}  // namespace sim
