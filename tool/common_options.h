// The options of the subcommands that run the library on a machine.
#pragma once

#include <cstdint>
#include <string>

#include "sim/vcd_recorder.h"

namespace tool {

struct CommonOptions {
    std::string machine;  // empty: the built-in sample machine
    bool json = false;
    bool trace = false;
    bool stats = false;
    std::string vcd;  // empty: no waveform recording
    uint32_t vcdAccessNs = sim::kVcdAccessNsDefault;
};

}  // namespace tool
