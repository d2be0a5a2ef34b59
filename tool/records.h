// What a run shows of the library's answers and of the machine: the card listing's
// records, a call as it was made, the access counts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "tool/format.h"
#include "velmar3.h"

namespace tool {

// A record of the PCI card listing, as JSON and as table rows with a heading.
Json CardJson(const PciCardRecord& record);
std::string CardTable(const std::vector<PciCardRecord>& records, size_t indent);

// An export with its argument strings, as it was called: Velmar3GetPhy("KelVM31", "0").
std::string CallText(const std::string& name, const std::vector<std::string>& args);

// The access counts, in the order the machine documents them.
Json StatsJson(const sim::Stats& stats);
std::string StatsText(const sim::Stats& stats);

}  // namespace tool
