// The I/O ranges PCI functions decode as their configuration space stands, and which
// functions take another's ports first: a port is decoded by the first function in
// machine order on its bus whose I/O range covers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace tool {

struct IoRange {
    uint32_t first = 0, last = 0;
};

// "0x1000-0x100F".
std::string RangeText(const IoRange& range);

// The range a function's controller sits behind: its first I/O range, while I/O decoding
// is on.
std::optional<IoRange> ControllerRange(const sim::ConfigSpace& space);

// A function earlier in machine order, on the same bus, one of whose I/O ranges covers
// part of f's controller range: those ports reach it, not f.
struct Shadow {
    const sim::PciFunctionConfig* by = nullptr;
    IoRange mine, theirs;
};
std::vector<Shadow> ShadowsOf(const sim::Machine& machine, const sim::PciFunctionConfig& f);

// The function of the machine file at bb:dd.f, or null.
const sim::PciFunctionConfig* FunctionAt(const sim::Machine& machine, uint32_t bus, uint32_t device,
                                         uint32_t function);

}  // namespace tool
