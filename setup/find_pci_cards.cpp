// Velmar3FindPciCards: one record per adapter of the family on the PCI buses.  The bridged
// model's record also names the PCI-to-PCI bridge in front of it.
#include "bus/pci_header.h"
#include "bus/pci_walk.h"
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

struct Listing {
    const bus::PciFunction* Current;
    const BridgeTable* Bridges;
    uint32_t* Count;
    PciCardRecord* Records;
};

void NoteBridge(const bus::PciFunction& function, void* context) {
    BridgeTable& bridges = *static_cast<BridgeTable*>(context);
    if (function.VendorId != kBridgeVendorId || function.DeviceId != kBridgeDeviceId) {
        return;
    }
    uint32_t ioBase = 0;
    uint32_t ioLength = 0;
    if (!bus::PciFindIoRange(function.Bus, function.Slot, function.Header, &ioBase, &ioLength)) {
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
    const bus::PciFunction& function = *listing.Current;
    PciCardRecord record;
    if (!bus::PciFindIoRange(function.Bus, function.Slot, function.Header, &record.IoBase,
                             &record.IoLength)) {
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

void ListAdapters(const bus::PciFunction& function, void* context) {
    Listing& listing = *static_cast<Listing*>(context);
    listing.Current = &function;
    setup::ForEachMatchingAdapter(function.VendorId, function.DeviceId, RecordAdapter, &listing);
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
    bus::PciForEachFunction(NoteBridge, &bridges);
    Listing listing = {nullptr, &bridges, count, records};
    bus::PciForEachFunction(ListAdapters, &listing);
}
