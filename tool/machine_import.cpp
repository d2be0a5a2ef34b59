// velmar3 machine import DUMP [-vv LISTING] [-o FILE]: each function of an lspci dump
// becomes a function of a machine file.  Its identifiers, command register, header type,
// interrupt line, base address registers and bridge bus numbers go to the keys the file
// has for them; every other byte that differs from what those keys build goes to its
// "config" bytes, so that machine show -xxx gives back the dump.  A dump holds no register
// sizes: they come from lspci -vv, which prints them.
#include "tool/machine_import.h"

#include <algorithm>
#include <cstdio>

#include "bus/pci_registers.h"
#include "description/machine_file.h"
#include "sim/machine.h"
#include "tool/errors.h"
#include "tool/format.h"
#include "tool/lspci_text.h"
#include "tool/machine_load.h"
#include "tool/output.h"
#include "tool/slot.h"

namespace tool {

namespace {

using namespace bus;

constexpr uint64_t kLargestMemoryRegister = 0x80000000;  // what a machine file can size
constexpr uint64_t kLargestIoRegister = 256;             // PCI 3.0 6.2.5.1

uint32_t Long(const DumpedFunction& f, unsigned at) {
    return f.bytes[at] | f.bytes[at + 1] << 8 | f.bytes[at + 2] << 16 |
           static_cast<uint32_t>(f.bytes[at + 3]) << 24;
}

uint16_t Word(const DumpedFunction& f, unsigned at) {
    return static_cast<uint16_t>(f.bytes[at] | f.bytes[at + 1] << 8);
}

bool PowerOfTwo(uint64_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

struct Import {
    const ImportOptions& options;
    std::string dumpName, listingName;
    RegionListing listing;
    bool haveListing = false;
    std::vector<std::string> notes;

    std::string Register(const DumpedFunction& f, unsigned index, uint32_t value) const {
        const bool io = (value & kPciBarIoSpace) != 0;
        uint64_t address = value & ~(io ? kPciBarIoFlags : kPciBarMemoryFlags);
        if ((value & 7) == 4 && index + 1 < kPciBarCount) {
            address |= uint64_t{Long(f, PciBarOffset(index + 1))} << 32;
        }
        char text[96];
        std::snprintf(text, sizeof text, "%s BAR %u (%s at 0x%llx)",
                      SlotName(f.bus, f.device, f.function).c_str(), index,
                      io ? "I/O ports" : "memory", static_cast<unsigned long long>(address));
        return text;
    }

    // The size lspci -vv gave the register; BadInput saying how to get it otherwise.
    uint64_t Size(const DumpedFunction& f, unsigned index, uint32_t value) const {
        const std::string what = Register(f, index, value);
        const std::string where = dumpName + ":" + std::to_string(f.line) + ": ";
        if (!haveListing) {
            throw BadInput(where + what +
                           " is a register whose size the dump does not hold: run lspci -vv on "
                           "that machine and pass what it prints with -vv LISTING");
        }
        auto function = listing.find(SlotName(f.bus, f.device, f.function));
        if (function == listing.end()) {
            throw BadInput(where + what + ": " + listingName + " does not list " +
                           SlotName(f.bus, f.device, f.function) +
                           " (give lspci -vv of the same machine)");
        }
        auto region = function->second.find(index);
        if (region == function->second.end() || !region->second.size) {
            throw BadInput(where + what + ": " + listingName + " gives no [size=] for Region " +
                           std::to_string(index) + " (run lspci -vv as root)");
        }
        if (region->second.io != ((value & kPciBarIoSpace) != 0)) {
            throw BadInput(where + what + ": " + listingName + " lists Region " +
                           std::to_string(index) + " as " +
                           (region->second.io ? "I/O ports" : "memory") +
                           " (give lspci -vv of the same machine)");
        }
        return *region->second.size;
    }

    sim::PciFunctionConfig Function(const DumpedFunction& f) {
        sim::PciFunctionConfig c;
        c.bus = f.bus;
        c.device = f.device;
        c.function = f.function;
        c.vendorId = Word(f, kPciVendorIdOffset);
        c.deviceId = Word(f, kPciDeviceIdOffset);
        c.command = Word(f, kPciCommandOffset);
        const unsigned type = f.bytes[kPciHeaderTypeOffset] & kPciHeaderLayoutMask;
        c.headerType = type == kPciLayoutBridge ? kPciLayoutBridge : kPciLayoutGeneral;
        c.interruptLine = f.bytes[kPciInterruptLineOffset];
        if (type == kPciLayoutBridge) {
            c.secondaryBus = f.bytes[kPciSecondaryBusOffset];
        } else if (type != kPciLayoutGeneral) {
            notes.push_back(SlotName(f.bus, f.device, f.function) + ": header type " +
                            std::to_string(type) +
                            " is kept as its bytes only: the machine decodes headers of type 0 "
                            "and 1");
        }
        const unsigned count = type == kPciLayoutGeneral  ? kPciBarCount
                               : type == kPciLayoutBridge ? kPciBridgeBarCount
                                                          : 0;
        for (unsigned i = 0; i < count; ++i) {
            const uint32_t value = Long(f, PciBarOffset(i));
            std::optional<sim::BarConfig> bar;
            if (value != 0 && value != 0xFFFFFFFF) {
                bar = Bar(f, i, value);
                // The upper half of a 64-bit memory register is kept as its bytes.
                if (!(value & kPciBarIoSpace) && (value & 6) == 4) {
                    c.bars.resize(i + 1);
                    c.bars[i] = bar;
                    ++i;
                    continue;
                }
            }
            c.bars.resize(i + 1);
            c.bars[i] = bar;
        }
        while (!c.bars.empty() && !c.bars.back()) {
            c.bars.pop_back();
        }
        return c;
    }

    std::optional<sim::BarConfig> Bar(const DumpedFunction& f, unsigned index, uint32_t value) {
        const uint64_t size = Size(f, index, value);
        const std::string what = Register(f, index, value);
        sim::BarConfig bar;
        bar.io = (value & kPciBarIoSpace) != 0;
        bar.base = value & ~(bar.io ? kPciBarIoFlags : kPciBarMemoryFlags);
        if (bar.io ? size < 4 || size > kLargestIoRegister : size < 16) {
            throw BadInput(listingName + ": " + what + " has the size " + std::to_string(size) +
                           ", which no such register has");
        }
        if (!bar.io && size > kLargestMemoryRegister) {
            notes.push_back(what + ": its size of " + std::to_string(size >> 20) +
                            " MiB is more than a machine file sizes (2 GiB): it is kept as its "
                            "bytes, a register that does not size");
            return std::nullopt;
        }
        if (!PowerOfTwo(size) || bar.base % size != 0) {
            throw BadInput(listingName + ": " + what + " has the size " + std::to_string(size) +
                           ", which does not fit its address (give lspci -vv of the same machine)");
        }
        bar.size = static_cast<uint32_t>(size);
        return bar;
    }
};

std::string HexText(uint64_t v, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "\"0x%0*llX\"", digits, static_cast<unsigned long long>(v));
    return text;
}

std::string FunctionText(const sim::PciFunctionConfig& c) {
    std::string out = "    {\n      \"bus\": " + std::to_string(c.bus) +
                      ", \"device\": " + std::to_string(c.device) +
                      ", \"function\": " + std::to_string(c.function) + ",\n";
    out += "      \"vendor_id\": " + HexText(c.vendorId, 4) +
           ", \"device_id\": " + HexText(c.deviceId, 4) + ",\n";
    out += "      \"command\": " + HexText(c.command, 4);
    if (c.headerType == kPciLayoutBridge) {
        out += ", \"header_type\": 1, \"secondary_bus\": " + std::to_string(c.secondaryBus);
    }
    out += ", \"interrupt_line\": " + std::to_string(c.interruptLine);
    if (!c.bars.empty()) {
        out += ",\n      \"bars\": [";
        for (size_t i = 0; i < c.bars.size(); ++i) {
            const std::optional<sim::BarConfig>& b = c.bars[i];
            out += i == 0 ? "" : ", ";
            out += b ? std::string("{\"") + (b->io ? "io" : "memory") +
                           "\": " + HexText(b->base, b->io ? 4 : 8) +
                           ", \"size\": " + std::to_string(b->size) + "}"
                     : "null";
        }
        out += "]";
    }
    if (!c.config.empty()) {
        out += ",\n      \"config\": {";
        for (size_t i = 0; i < c.config.size(); ++i) {
            out += i % 6 == 0 ? "\n        " : " ";
            out += HexText(c.config[i].first, 2) + ": " + HexText(c.config[i].second, 2) +
                   (i + 1 < c.config.size() ? "," : "");
        }
        out += "\n      }";
    }
    return out + "\n    }";
}

std::string MachineText(const std::vector<sim::PciFunctionConfig>& functions) {
    std::string out = "{\n  \"pci\": [\n";
    for (size_t i = 0; i < functions.size(); ++i) {
        out += FunctionText(functions[i]) + (i + 1 < functions.size() ? ",\n" : "\n");
    }
    return out + "  ]\n}\n";
}

// Each byte the dump holds that the machine, as its keys build it, holds otherwise.
void LayOver(const std::vector<DumpedFunction>& dump, std::vector<sim::PciFunctionConfig>& pci) {
    sim::MachineConfig config;
    config.pci = pci;
    const sim::Machine machine(config);
    for (size_t i = 0; i < dump.size(); ++i) {
        const sim::ConfigSpace& space =
            *machine.PciFunction(dump[i].bus, dump[i].device, dump[i].function);
        for (unsigned at = 0; at < 256; ++at) {
            if (dump[i].given[at] && space.ReadByte(at) != dump[i].bytes[at]) {
                pci[i].config.emplace_back(static_cast<uint8_t>(at), dump[i].bytes[at]);
            }
        }
    }
}

}  // namespace

void SpellImportWords(std::vector<std::string>& words) {
    auto import = std::find(words.begin(), words.end(), "import");
    if (import == words.end() || import == words.begin() || *(import - 1) != "machine") {
        return;
    }
    std::replace(import, words.end(), std::string("-vv"), std::string("--listing"));
}

std::string RunMachineImport(const ImportOptions& options) {
    Import run{options, InputName(options.dump), InputName(options.listing), {}, false, {}};
    if (options.dump == "-" && options.listing == "-") {
        throw BadInput("machine import: the dump and the listing cannot both be standard input");
    }
    std::vector<DumpedFunction> dump = ParseDump(ReadFile(options.dump), run.dumpName);
    if (!options.listing.empty()) {
        run.listing = ParseListing(ReadFile(options.listing), run.listingName);
        run.haveListing = true;
    }
    std::vector<sim::PciFunctionConfig> pci;
    for (const DumpedFunction& f : dump) {
        pci.push_back(run.Function(f));
    }
    LayOver(dump, pci);

    // The file as written must load, and build the dump's bytes.
    const std::string text = MachineText(pci);
    sim::MachineConfig check;
    std::string error;
    if (!description::ParseMachine(text, "the imported machine", check, error)) {
        throw RunFailed("machine import: " + error);
    }
    const sim::Machine machine(check);
    for (const DumpedFunction& f : dump) {
        const sim::ConfigSpace& space = *machine.PciFunction(f.bus, f.device, f.function);
        for (unsigned at = 0; at < 256; ++at) {
            if (f.given[at] && space.ReadByte(at) != f.bytes[at]) {
                throw RunFailed("machine import: " + SlotName(f.bus, f.device, f.function) +
                                " offset " + Hex(at, 2) + " does not come back as dumped");
            }
        }
    }
    for (const std::string& note : run.notes) {
        std::fprintf(stderr, "velmar3: note: %s\n", note.c_str());
    }
    if (options.output.empty() || options.output == "-") {
        return text;
    }
    if (!WriteAll(options.output, text, error)) {
        throw RunFailed(error);
    }
    return options.output + ": " + std::to_string(pci.size()) + " PCI function" +
           (pci.size() == 1 ? "" : "s") + " from " + run.dumpName + "\n";
}

}  // namespace tool
