// One PCI function as lspci lists it: the line of its slot, class and name; with -v and
// -vv the registers of its header decoded; with -k the driver that claims it; with -x the
// bytes in the form lspci -x writes and lspci -F reads back.  Everything is decoded from
// the 256 bytes of configuration space, as lspci decodes a dump; the sizes of the base
// address registers, which a dump does not hold, come beside them, as lspci has them from
// the operating system.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tool/pci_names.h"

namespace tool {

struct PciFunctionView {
    uint8_t bus = 0, device = 0, function = 0;
    std::array<uint8_t, 256> bytes{};
    std::array<uint64_t, 6> sizes{};  // decoded length of each base address register, 0: none
    std::string driver;               // the driver instance that claims it, "" for none
};

struct ListingOptions {
    int verbose = 0;  // -v, -vv
    Naming naming = Naming::Names;
    bool domain = false;  // -D
    bool kernel = false;  // -k
    int hex = 0;          // -x: 64 bytes; -xxx: 256
};

// "00:04.0", or "0000:00:04.0" with -D.
std::string SlotText(const PciFunctionView& f, bool domain);

// Everything lspci prints for one function, blank line included.
std::string ListFunction(const PciFunctionView& f, const ListingOptions& options);

// What lspci takes from the header, the bus numbers of a bridge and the window through
// which it forwards I/O.  A register at offset `at` (bus/pci_registers.h), low byte first.
uint16_t ConfigWord(const PciFunctionView& f, unsigned at);
uint16_t ClassCode(const PciFunctionView& f);
uint8_t HeaderType(const PciFunctionView& f);  // without the multi-function bit
bool IsBridge(const PciFunctionView& f);       // a bridge's class with a type 1 or 2 header
struct IoWindow {
    bool valid = false;  // base and limit name a known addressing type (16 or 32 bits)
    unsigned bits = 16;
    uint64_t first = 0, last = 0;  // first > last: the window is closed
};
IoWindow BridgeIoWindow(const PciFunctionView& f);

}  // namespace tool
