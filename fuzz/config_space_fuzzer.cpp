// Configuration space as the machine may hold it -- any header, base address registers of
// any kind and behaviour, bridges, requests that fail or come back short -- through
// Velmar3FindAdapter and Velmar3FindPciCards.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bus/pci_header.h"
#include "fuzz/codec.h"
#include "fuzz/harness.h"
#include "tool/list_syntax.h"
#include "velmar3.h"

namespace {

using fuzz::Broken;

// Stands in both bridge fields of a record that names no bridge.
constexpr uint32_t kNoBridge = 0xFFFFFFFF;
// Vendor in the high half, device in the low half, the layout of PciCardRecord's Id. Only a record
// of this model may name a bridge.
constexpr uint32_t kBridgedModel = 0x1E5AC240;

// The functions the scan can see whose live IDs name a supported adapter: the most
// records the listing may write.
size_t FamilyFunctions(const sim::Machine& machine, const sim::MachineConfig& config) {
    size_t n = 0;
    for (const sim::PciFunctionConfig& f : config.pci) {
        const sim::ConfigSpace* space = machine.PciFunction(f.bus, f.device, f.function);
        const uint32_t ids = space->Read(bus::kPciVendorIdOffset, 4);  // and the device ID
        for (size_t i = 0; i < 7; ++i) {
            const auto [vendor, device] = fuzz::kKnownIds[i];
            if (f.bus < bus::kPciBusCount && ids == (uint32_t{device} << 16 | vendor)) {
                ++n;
            }
        }
    }
    return n;
}

// Splits a slot number into device and function: slot 67 is device 3, function 2. The casts drop
// high bits, so callers must check that bus and slot are in range first.
const sim::ConfigSpace* At(const sim::Machine& machine, uint32_t bus, uint32_t slot) {
    return machine.PciFunction(static_cast<uint8_t>(bus), static_cast<uint8_t>(slot & 31),
                               static_cast<uint8_t>(slot >> 5));
}

struct Item {
    uint32_t bus, slot;
    int32_t ioBase, ioLength, interrupt;
};

struct Listing {
    std::vector<Item> items;
    size_t length = 0;  // of the whole text
};

// A decimal field as "%d" writes it.
bool Decimal(const std::string& text, int64_t lo, int64_t hi, int64_t& value) {
    // Converting the value back rejects what strtoll would accept but "%d" never writes: "+5",
    // "007", "-0", a leading space, or a number so large that it saturates.
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && std::to_string(value) == text && value >= lo &&
           value <= hi;
}

// Runs the export on a machine of its own, so nothing it changes there reaches the run of
// Velmar3FindPciCards.
Listing FindAdapter(const sim::MachineConfig& config) {
    sim::Machine machine(config);
    fuzz::Guard guard(machine);
    fuzz::AttachLibrary(guard);
    const fuzz::BarDwords bars = fuzz::Bars(machine, config);

    char marker = 0;
    char* text = &marker;
    guard.Begin("Velmar3FindAdapter", fuzz::FindAdapterBounds(config.pci.size()));
    const uint8_t result = Velmar3FindAdapter(0, nullptr, &text);
    guard.End();
    if (result != 1) {
        Broken("Velmar3FindAdapter returned " + std::to_string(result));
    }
    fuzz::CheckResultText(text, "Velmar3FindAdapter");
    fuzz::CheckBarsKept(machine, bars, fuzz::Bars(machine, config), "Velmar3FindAdapter");
    fuzz::CheckNoLeftoverDosNames(machine, "Velmar3FindAdapter");

    Listing out;
    const std::string list = text;
    out.length = list.size();
    const auto items = tool::ParseList(list);
    if (!items) {
        Broken("Velmar3FindAdapter handed back text that is not a list: " + list);
    }
    for (const std::string& item : *items) {
        const auto fields = tool::ParseList(item);
        // Indexed by field position; places 2 and 3 stay zero because those fields are compared as
        // text.
        int64_t v[7] = {};
        if (!fields || fields->size() != 7 || (*fields)[2] != "Velmar3P" || (*fields)[3] != "5" ||
            !Decimal((*fields)[0], 0, 31, v[0]) || !Decimal((*fields)[1], 0, 255, v[1]) ||
            !Decimal((*fields)[4], INT32_MIN, INT32_MAX, v[4]) ||
            !Decimal((*fields)[5], INT32_MIN, INT32_MAX, v[5]) ||
            !Decimal((*fields)[6], 0, 255, v[6])) {
            Broken("Velmar3FindAdapter: a malformed item: " + item);
        }
        out.items.push_back({static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]),
                             static_cast<int32_t>(v[4]), static_cast<int32_t>(v[5]),
                             static_cast<int32_t>(v[6])});
    }
    fuzz::DetachLibrary(guard);
    return out;
}

std::vector<PciCardRecord> FindPciCards(const sim::MachineConfig& config) {
    sim::Machine machine(config);
    fuzz::Guard guard(machine);
    fuzz::AttachLibrary(guard);
    const fuzz::BarDwords bars = fuzz::Bars(machine, config);

    // Exactly the room the listing may need, so that one record more is an overflow.
    const size_t room = FamilyFunctions(machine, config);
    std::unique_ptr<PciCardRecord[]> records(new PciCardRecord[room]);
    uint32_t count = 0xDEADBEEF;
    guard.Begin("Velmar3FindPciCards", fuzz::FindPciCardsBounds(config.pci.size()));
    Velmar3FindPciCards(&count, records.get());
    guard.End();
    fuzz::CheckBarsKept(machine, bars, fuzz::Bars(machine, config), "Velmar3FindPciCards");
    fuzz::CheckNoLeftoverDosNames(machine, "Velmar3FindPciCards");
    if (count > room) {
        Broken("Velmar3FindPciCards counted " + std::to_string(count) + " records for " +
               std::to_string(room) + " adapters");
    }

    for (uint32_t i = 0; i < count; ++i) {
        const PciCardRecord& r = records[i];
        const sim::ConfigSpace* space =
            r.Bus < bus::kPciBusCount && r.Slot < 256 ? At(machine, r.Bus, r.Slot) : nullptr;
        const std::string which = "Velmar3FindPciCards record " + std::to_string(i);
        if (space == nullptr || !space->present()) {
            Broken(which + " names no function of the machine");
        }
        const uint32_t ids = space->Read(bus::kPciVendorIdOffset, 4);
        if (r.Id != ((ids & 0xFFFF) << 16 | ids >> 16)) {
            Broken(which + " carries an identifier the function does not have");
        }
        if ((r.IoBase & 0xF) != 0 || (r.IoLength & (r.IoLength - 1)) != 0) {
            Broken(which + " carries an I/O range no register can decode");
        }
        if ((r.BridgeBus == kNoBridge) != (r.BridgeSlot == kNoBridge)) {
            Broken(which + " names half a bridge");
        }
        if (r.BridgeBus != kNoBridge) {
            const sim::ConfigSpace* bridge =
                r.Id == kBridgedModel && r.BridgeBus < bus::kPciBusCount && r.BridgeSlot < 256
                    ? At(machine, r.BridgeBus, r.BridgeSlot)
                    : nullptr;
            if (bridge == nullptr || bridge->Read(bus::kPciVendorIdOffset, 4) != 0x00221014 ||
                bridge->ReadByte(bus::kPciSecondaryBusOffset) != r.Bus) {
                Broken(which + " names a bridge that is not in front of it");
            }
        }
        for (uint32_t j = 0; j < i; ++j) {
            if (records[j].Bus == r.Bus && records[j].Slot == r.Slot) {
                Broken(which + " lists a function twice");
            }
        }
    }
    fuzz::DetachLibrary(guard);
    return std::vector<PciCardRecord>(records.get(), records.get() + count);
}

}  // namespace

// Each export is first checked alone against the machine, then the two results are compared with
// each other. Broken reports whatever does not agree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    sim::MachineConfig config;
    fuzz::Code(in, config);
    fuzz::Show(config, {"call", "FindAdapter"});
    fuzz::Show(config, {"call", "FindPciCards"});

    const Listing listing = FindAdapter(config);
    const std::vector<Item>& items = listing.items;
    const std::vector<PciCardRecord> records = FindPciCards(config);

    // On a machine that answers every request both exports see the same adapters, in the
    // same order; the list only stops early when the next item would not fit.
    if (config.configFailAt != 0 || !config.configShort.empty() ||
        config.detectionDevice != sim::DetectionDevice::Present) {
        return 0;
    }
    // Also keeps records[i] in range in the loop below.
    if (items.size() > records.size()) {
        Broken("Velmar3FindAdapter lists more adapters than Velmar3FindPciCards");
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& a = items[i];
        const PciCardRecord& r = records[i];
        // The list prints these fields as signed decimals, so the record's values are cast the
        // same way: 0xFFFFFFFF matches -1.
        if (a.bus != r.Bus || a.slot != r.Slot || a.ioBase != static_cast<int32_t>(r.IoBase) ||
            a.ioLength != static_cast<int32_t>(r.IoLength) ||
            a.interrupt != static_cast<int32_t>(r.Interrupt)) {
            Broken("Velmar3FindAdapter item " + std::to_string(i) +
                   " differs from the card listing's record");
        }
    }
    if (items.size() < records.size()) {
        // The item left out: with its separator it must not fit before the closing brace.
        char next[256];
        const PciCardRecord& r = records[items.size()];
        // An item is a quoted string inside the outer list, so the quotes around its own fields
        // are doubled.
        const int length = std::snprintf(next, sizeof next,
                                         "\"{\"\"%d\"\",\"\"%d\"\",\"\"Velmar3P\"\",\"\"5\"\",\"\"%"
                                         "d\"\",\"\"%d\"\",\"\"%d\"\"}\"",
                                         static_cast<int>(r.Bus), static_cast<int>(r.Slot),
                                         static_cast<int>(r.IoBase), static_cast<int>(r.IoLength),
                                         static_cast<int>(r.Interrupt));
        const size_t open = listing.length - 1;  // without the closing brace
        // One for the comma unless the list is empty, the item, and one for the closing brace.
        // With a 70-character item, a list of 900 gives 899 + 72 = 971, so the item should have
        // been listed; a list of 960 gives 1031, so stopping was right.
        const size_t needed = (items.empty() ? 0 : 1) + static_cast<size_t>(length) + 1;
        if (open + needed <= 1023) {
            Broken("Velmar3FindAdapter left out adapter " + std::to_string(items.size()) +
                   " although it fits");
        }
    }
    return 0;
}
