// The velmar3 subcommands.  Each returns the whole text for standard output, so that a
// failure (BadInput, RunFailed) leaves nothing half-printed.
#pragma once

#include <string>
#include <vector>

#include "tool/common.h"

namespace tool {

std::string RunCall(const CommonOptions& options, const std::string& name,
                    const std::vector<std::string>& args);
std::string RunDetect(const CommonOptions& options, const std::string& device, bool deviceGiven);
std::string RunEepromInspect(const std::string& path, bool json);
std::string RunEepromBuild(const std::string& description, const std::string& image);
std::string RunMachineCheck(const std::string& path, bool json);

// Completes the output of a run: the DOS names left behind (withLeftovers), the trace and
// the access counts as the options ask, as one JSON line or as readable text.
std::string Finish(const CommonOptions& options, sim::Machine& machine, Json json, std::string text,
                   bool withLeftovers);

}  // namespace tool
