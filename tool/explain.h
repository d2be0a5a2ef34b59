// Why a PHY query answered as it did, read from what the simulated hardware saw during the
// call: the configuration requests, the bytes on the adapter's EEPROM bus, the frames on
// its management bus and the answers of the drivers.  Never from the machine file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/machine.h"

namespace tool {

// Where the machine's records stood when the call began.
struct CallMarks {
    size_t configBegin = 0;
    size_t journalBegin = 0;
    uint64_t portsBegin = 0;  // port reads and writes made before the call
};

struct QueriedAdapter {
    uint32_t busType = 0, bus = 0, slot = 0;
};

struct Explanation {
    std::string meaning;  // "from the driver", "from the table", "probed", "undetermined", ...
    std::string reason;   // for "undetermined": what the hardware showed; otherwise empty
};

// answered: the query's result was 1; phy: its text as a PHY type code, if it is one.
Explanation Explain(sim::Machine& machine, const CallMarks& marks, const QueriedAdapter& adapter,
                    bool answered, std::optional<uint32_t> phy);

}  // namespace tool
