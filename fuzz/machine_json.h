// A machine as a machine file again (docs/machine-files.md), so that a fuzz input can be
// replayed through the velmar3 command and kept as a scenario.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/config.h"

namespace fuzz {

nlohmann::ordered_json MachineJson(const sim::MachineConfig& machine);

// A scenario file for tests/scenarios/: the machine and the command's arguments, with the
// description and expectation left to be filled in.
std::string ScenarioText(const sim::MachineConfig& machine, const std::vector<std::string>& args);

}  // namespace fuzz
