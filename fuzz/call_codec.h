// The arguments of one export call as a fuzz input decodes them, each described once for
// both directions of the stream, beside the machine they run on (codec.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/codec.h"

namespace fuzz {

// Four numbers describing one adapter to Velmar3GetPhyPairs2: given outright, or taken
// from a PCI function or EISA slot of the machine so that the query meets real hardware.
struct AdapterArgs {
    unsigned from = 0;  // 0 given, 1 PCI function #pick, 2 EISA slot #pick, 3 no adapter
    unsigned pick = 0;
    uint32_t bus = 0, busType = 0, slot = 0, ioBase = 0;
};

template <class IO>
void Code(IO& io, AdapterArgs& a) {
    io.Number(a.from, 0, 3);
    if (a.from == 0) {
        io.Number(a.bus, 0, 0xFFFFFFFF);
        io.Number(a.busType, 0, 0xFFFFFFFF);
        io.Number(a.slot, 0, 0xFFFFFFFF);
        io.Number(a.ioBase, 0, 0xFFFFFFFF);
    } else if (a.from != 3) {
        io.Number(a.pick, 0, 63);
    }
}

// The numbers AdapterArgs stands for on machine m.
void Resolve(AdapterArgs& a, const sim::MachineConfig& m);

struct PairCall {
    unsigned name = 1;  // 0 null, 1 "", 2 the text, 3 the name of device #pick
    std::string device;
    unsigned pick = 0;
    AdapterArgs primary, backup;
};

template <class IO>
void Code(IO& io, PairCall& c) {
    io.Number(c.name, 0, 3);
    if (c.name == 2) {
        io.Text(c.device, 300);
    } else if (c.name == 3) {
        io.Number(c.pick, 0, 63);
    }
    Code(io, c.primary);
    Code(io, c.backup);
}

// The device-name argument PairCall stands for on machine m (nullopt: a null pointer).
std::optional<std::string> DeviceArgument(const PairCall& c, const sim::MachineConfig& m);

// A setup procedure's argument strings: an array of exactly that many pointers, each null
// or a text, or no array at all with any count.
struct SetupCall {
    unsigned which = 0;  // 0 Velmar3GetPhy, 1 Velmar3FindAdapter
    bool noArray = false;
    uint32_t count = 0;  // with no array
    std::vector<std::optional<std::string>> args;
};

template <class IO>
void Code(IO& io, SetupCall& c) {
    io.Number(c.which, 0, 1);
    io.Flag(c.noArray);
    if (c.noArray) {
        io.Number(c.count, 0, 0xFFFFFFFF);
        return;
    }
    List(
        io, c.args, 10,
        [](IO& in, std::optional<std::string>& arg) {
            bool null = !arg.has_value();
            in.Flag(null);
            if constexpr (IO::kReading) {
                arg.reset();
                if (!null) {
                    arg.emplace();
                }
            }
            if (!null) {
                in.Text(*arg, 1100);
            }
        },
        [](const auto&, const auto&) { return true; });
}

// AdapterInit of one adapter: the block's board identifier and bus kind, and the selector.
struct InitCall {
    unsigned board = 0;  // 0-6 the seven PCI models, 7 EISA 0x10D15A1E, 8 given outright
    uint32_t boardId = 0;
    unsigned revisionDigit = 0;      // EISA: the identifier's revision digit
    uint32_t busKind = 1;            // 1 PCI, 2 EISA, anything else refused
    bool select = false;             // false: scan (-1)
    uint32_t selector = 0xFFFFFFFF;  // the PHY selector's bits
};

template <class IO>
void Code(IO& io, InitCall& c) {
    io.Number(c.board, 0, 8);
    if (c.board == 8) {
        io.Number(c.boardId, 0, 0xFFFFFFFF);
    } else if (c.board == 7) {
        io.Number(c.revisionDigit, 0, 15);
    }
    unsigned kind = c.busKind - 1;
    io.Number(kind, 0, 3);  // 1, 2, then 3 and 4 as bus kinds the layer refuses
    c.busKind = kind == 3 ? 0 : kind + 1;
    io.Flag(c.select);
    if (c.select) {
        io.Number(c.selector, 0, 0xFFFFFFFF);
    } else if constexpr (IO::kReading) {
        c.selector = 0xFFFFFFFF;
    }
}

}  // namespace fuzz
