// Any text given as a machine file.  The loader either rejects it with one line naming the
// file, the JSON path and the problem, or yields a machine that obeys every rule of the
// format -- one the simulator can run, and that reads back the same when written out.
#include <cstdint>
#include <string>

#include "bus/pci_registers.h"
#include "description/machine_file.h"
#include "fuzz/codec.h"
#include "fuzz/harness.h"
#include "fuzz/machine_json.h"
#include "sim/machine.h"

namespace {

using fuzz::Broken;

bool PowerOfTwo(uint64_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// The first rule of docs/machine-files.md the machine breaks, or "".
std::string Broke(const sim::MachineConfig& m) {
    std::set<uint32_t> functions;
    for (const sim::PciFunctionConfig& f : m.pci) {
        if (f.device > 31 || f.function > 7 || f.headerType > bus::kPciLayoutBridge) {
            return "a PCI function out of range";
        }
        if (!functions.insert(uint32_t{f.bus} << 8 | f.device << 3 | f.function).second) {
            return "two PCI functions in one place";
        }
        const bool bridge = f.headerType == bus::kPciLayoutBridge;
        if (f.bars.size() > (bridge ? bus::kPciBridgeBarCount : bus::kPciBarCount) ||
            (!bridge && f.secondaryBus != 0)) {
            return "a header with registers of the other type";
        }
        for (const auto& bar : f.bars) {
            if (!bar) {
                continue;
            }
            const uint64_t lo = bar->io ? 4 : 16, hi = bar->io ? 256 : 0x80000000;
            if (!PowerOfTwo(bar->size) || bar->size < lo || bar->size > hi ||
                bar->base % bar->size != 0) {
                return "a base address register of a size or base no register has";
            }
            if (!bar->io && (bar->decode16 || bar->sizeMaskBit0Clear)) {
                return "a memory register with an I/O register's option";
            }
            if (bar->decode16 && uint64_t{bar->base} + bar->size > 0x10000) {
                return "a 16-bit decoder above 0xFFFF";
            }
        }
        std::set<uint8_t> offsets;
        for (const auto& [offset, byte] : f.config) {
            if (!offsets.insert(offset).second) {
                return "a configuration byte given twice";
            }
        }
    }
    std::set<uint32_t> slots;
    for (const sim::EisaSlotConfig& e : m.eisa) {
        if (e.slot > 15 || !slots.insert(uint32_t{e.bus} << 8 | e.slot).second) {
            return "an EISA slot out of range or taken twice";
        }
    }
    std::vector<const sim::AdapterConfig*> adapters;
    for (const sim::PciFunctionConfig& f : m.pci) {
        if (f.adapter) {
            adapters.push_back(&*f.adapter);
        }
    }
    for (const sim::EisaSlotConfig& e : m.eisa) {
        adapters.push_back(&e.adapter);
    }
    for (const sim::AdapterConfig* a : adapters) {
        std::set<uint8_t> addresses;
        for (const sim::PhyConfig& p : a->phys) {
            if (p.address > 31 || !addresses.insert(p.address).second) {
                return "a PHY address out of range or taken twice";
            }
        }
    }
    std::set<std::string> names;
    for (const sim::DeviceConfig& d : m.devices) {
        if (d.name.empty() || !names.insert(fuzz::Lower(d.name)).second) {
            return "a device name empty or taken twice";
        }
        if (d.pairRecordBytes.value_or(0) > 92 || d.phyPairBytes.value_or(0) > 28) {
            return "a driver reply longer than its block";
        }
    }
    std::set<uint64_t> cut;
    for (const sim::ShortTransfer& t : m.configShort) {
        if (t.request == 0 || t.length > 256 || !cut.insert(t.request).second) {
            return "a short transfer out of range or given twice";
        }
    }
    for (const sim::DosNameConfig& n : m.dosNames) {
        if (n.name.empty()) {
            return "an empty DOS name";
        }
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sim::MachineConfig config;
    std::string error;
    if (!description::ParseMachine(text, "m.json", config, error)) {
        if (error.rfind("m.json: ", 0) != 0 || error.size() <= 8 ||
            error.find('\n') != std::string::npos) {
            Broken("the loader rejected the file with \"" + error +
                   "\": not one line naming the file");
        }
        return 0;
    }
    if (text.find('\0') != std::string::npos) {
        Broken("the loader accepted a file holding a NUL byte");
    }
    const std::string rule = Broke(config);
    if (!rule.empty()) {
        Broken("the loader accepted " + rule);
    }
    { sim::Machine machine(config); }

    // Written out and read again, the machine is the same machine.
    const std::string again = fuzz::MachineJson(config).dump();
    sim::MachineConfig reread;
    if (!description::ParseMachine(again, "again.json", reread, error)) {
        Broken("the machine written out does not load again: " + error);
    }
    if (fuzz::MachineJson(reread) != fuzz::MachineJson(config)) {
        Broken("the machine written out loads as another machine");
    }
    return 0;
}
