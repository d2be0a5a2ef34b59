// Machine files: a simulated machine described in JSON (docs/machine-files.md).
#pragma once

#include <string>

#include "sim/config.h"

namespace description {

// Reads and checks a machine file.  On failure, error is one line naming the file, the
// JSON path and the problem ("m.json: /pci/0/bars/1/size: 3 is not a power of two").
bool LoadMachineFile(const std::string& path, sim::MachineConfig& config, std::string& error);

// The same for text already read; name stands for the file in the message.
bool ParseMachine(const std::string& text, const std::string& name, sim::MachineConfig& config,
                  std::string& error);

}  // namespace description
