// Velmar3FindPciCards: one record per adapter of the family on the PCI buses.  The bridged
// model's record also names the PCI-to-PCI bridge in front of it.
#include "bus/pci_config.h"
#include "bus/pci_header.h"
#include "bus/probe_io_base.h"
#include "setup/adapter_table.h"
#include "velmar3.h"

namespace {

constexpr uint16_t kBridgeVendorId = 0x1014;
constexpr uint16_t kBridgeDeviceId = 0x0022;
constexpr uint32_t kBridgedModelId = 0x1E5AC240;  // vendor ID << 16 | device ID
constexpr uint32_t kNoBridge = 0xFFFFFFFF;
constexpr uint32_t kBridgeCapacity = 32;

struct Bridge {
    uint32_t Bus;
    uint32_t SecondaryBus;
    uint32_t Slot;
};

struct BridgeTable {
    Bridge Entries[kBridgeCapacity];
    uint32_t Count;
};

struct Function {
    uint32_t Bus;
    uint32_t Slot;
    const uint8_t* Header;
};

struct Listing {
    Function Current;
    const BridgeTable* Bridges;
    uint32_t* Count;
    PciCardRecord* Records;
};

using FunctionVisitor = void (*)(const Function& function, void* context);

// Every function that answers, bus by bus, device by device; a device ends at its first
// function that does not answer.
void ForEachFunction(FunctionVisitor visit, void* context) {
    uint8_t header[bus::kPciHeaderLength];
    for (uint32_t busNumber = 0; busNumber < bus::kPciBusCount; ++busNumber) {
        for (uint32_t device = 0; device < bus::kPciDeviceCount; ++device) {
            for (uint32_t function = 0; function < bus::kPciFunctionCount; ++function) {
                const uint32_t slot = bus::PciSlotNumber(device, function);
                if (bus::PciReadHeader(busNumber, slot, header) != bus::kPciOk ||
                    bus::PciHeaderWord(header, bus::kPciVendorIdOffset) == bus::kPciNoFunction) {
                    break;
                }
                visit(Function{busNumber, slot, header}, context);
            }
        }
    }
}

bool IoEnabled(const Function& function) {
    return (bus::PciHeaderWord(function.Header, bus::kPciCommandOffset) &
            bus::kPciCommandIoEnable) != 0;
}

// The first of the six base address registers that probes as an I/O register.
bool ProbeIoRange(const Function& function, uint32_t* ioBase, uint32_t* ioLength) {
    for (uint32_t index = 0; index < bus::kPciBarCount; ++index) {
        if (bus::ProbeIoBase(function.Slot, static_cast<uint8_t>(function.Bus),
                             static_cast<uint8_t>(index), ioBase, ioLength) == bus::kProbeOk) {
            return true;
        }
    }
    return false;
}

void NoteBridge(const Function& function, void* context) {
    BridgeTable& bridges = *static_cast<BridgeTable*>(context);
    if (bus::PciHeaderWord(function.Header, bus::kPciVendorIdOffset) != kBridgeVendorId ||
        bus::PciHeaderWord(function.Header, bus::kPciDeviceIdOffset) != kBridgeDeviceId ||
        !IoEnabled(function)) {
        return;
    }
    uint32_t ioBase = 0;
    uint32_t ioLength = 0;
    if (!ProbeIoRange(function, &ioBase, &ioLength)) {
        return;
    }
    if (bridges.Count < kBridgeCapacity) {
        bridges.Entries[bridges.Count] = {
            function.Bus, function.Header[bus::kPciSecondaryBusOffset], function.Slot};
        ++bridges.Count;
    }
}

void RecordAdapter(const setup::SupportedAdapter& row, void* context) {
    Listing& listing = *static_cast<Listing*>(context);
    const Function& function = listing.Current;
    if (!IoEnabled(function)) {
        return;
    }
    PciCardRecord record;
    if (!ProbeIoRange(function, &record.IoBase, &record.IoLength)) {
        return;
    }
    record.Bus = function.Bus;
    record.Slot = function.Slot;
    record.Interrupt = function.Header[bus::kPciInterruptLineOffset];
    record.Id = static_cast<uint32_t>(row.VendorId) << 16 | row.DeviceId;
    record.BridgeBus = kNoBridge;
    record.BridgeSlot = kNoBridge;
    if (record.Id == kBridgedModelId) {
        // The last bridge whose secondary bus is the adapter's wins.
        for (uint32_t i = 0; i < listing.Bridges->Count; ++i) {
            const Bridge& bridge = listing.Bridges->Entries[i];
            if (bridge.SecondaryBus == function.Bus) {
                record.BridgeBus = bridge.Bus;
                record.BridgeSlot = bridge.Slot;
            }
        }
    }
    listing.Records[*listing.Count] = record;
    ++*listing.Count;
}

void ListAdapters(const Function& function, void* context) {
    Listing& listing = *static_cast<Listing*>(context);
    listing.Current = function;
    setup::ForEachMatchingAdapter(bus::PciHeaderWord(function.Header, bus::kPciVendorIdOffset),
                                  bus::PciHeaderWord(function.Header, bus::kPciDeviceIdOffset),
                                  RecordAdapter, &listing);
}

}  // namespace

extern "C" void VELMAR3_API Velmar3FindPciCards(uint32_t* count, PciCardRecord* records) {
    // Without a count there is no answer to give; without records the answer is the empty
    // listing.  Either way no bus is scanned.
    if (count == nullptr) {
        return;
    }
    *count = 0;
    if (records == nullptr) {
        return;
    }
    BridgeTable bridges = {};
    ForEachFunction(NoteBridge, &bridges);
    Listing listing = {{}, &bridges, count, records};
    ForEachFunction(ListAdapters, &listing);
}
