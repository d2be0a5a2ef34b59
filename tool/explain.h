// Why a PHY query answered as it did, read from what the simulated machine recorded during
// the call (CallFacts): the configuration requests and where they went, the detection
// device, the driver requests, the port reads that failed, the line violations, the bytes
// on the EEPROM bus and the frames on the management bus of the controller that answered.
// Never from the machine file, never from the journal's text, and no number is worked out
// again from the call's arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "tool/call_facts.h"

namespace tool {

struct Explanation {
    std::string meaning;  // "from the driver", "from the table", "probed", "undetermined", ...
    std::string reason;   // for "undetermined": what the hardware showed; otherwise empty
    // Whatever else the run showed about this answer: the library's numbers where they are
    // not the argument texts, another controller answering, a stuck line.
    std::vector<std::string> notes;
};

// answered: the query's result was 1; phy: its text as a PHY type code, if it is one.
// args: the argument strings of Velmar3GetPhy, whose numbers are set beside the ones the
// library used (null: not asked, as detect passes the list's own texts on).
Explanation Explain(const sim::Machine& machine, const CallFacts& facts, bool answered,
                    std::optional<uint32_t> phy, const std::vector<std::string>* args = nullptr);

}  // namespace tool
