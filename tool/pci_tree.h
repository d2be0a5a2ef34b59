// lspci -t: the bus tree drawn from the host bridge through every bridge, line for line as
// lspci draws it for the same configuration space.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tool/pci_listing.h"

namespace tool {

// functions: in bus, device, function order.  selected: the functions -s and -d choose,
// or empty when neither is given; a bridge is drawn when anything below it is chosen.
// names: -t -v, the name after each function that is not a bridge.
std::string DrawTree(const std::vector<PciFunctionView>& functions,
                     const std::function<bool(const PciFunctionView&)>& selected, bool names,
                     Naming naming);

}  // namespace tool
