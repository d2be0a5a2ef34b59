// The PCI functions an enumeration passed over: every function of the machine that is not
// an adapter of its own in the list, with why, from what the enumeration's requests found
// and from configuration space as the machine holds it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/machine.h"
#include "tool/call_facts.h"

namespace tool {

struct PassedOver {
    const sim::PciFunctionConfig* function = nullptr;
    bool listed = false;  // in the list, but its ports reach another function
    std::vector<std::string> reasons;
};

// listed: the (bus, slot number byte) pairs of the list; cardsOnly: those of the card
// listing the list text left out.  facts: the enumeration's call.
std::vector<PassedOver> PassedOverBy(const sim::Machine& machine, const CallFacts& facts,
                                     const std::set<std::pair<uint32_t, uint32_t>>& listed,
                                     const std::set<std::pair<uint32_t, uint32_t>>& cardsOnly);

}  // namespace tool
