// The machine a subcommand runs on, and the files it reads.
#pragma once

#include <cstddef>
#include <string>

#include "sim/config.h"
#include "tool/common_options.h"

namespace tool {

// The text of the built-in sample machine.
extern const char* const kSampleMachine;

// The machine of --machine, or the sample.  Throws BadInput.
sim::MachineConfig LoadMachine(const CommonOptions& options);

// A file as every message and output names it: its path, or for "-" "standard input",
// the one name standard input has.
std::string InputName(const std::string& path);

// "built-in sample" or the machine file's name (InputName), as every output names it.
std::string MachineName(const CommonOptions& options);

// Reads a whole file ("-": standard input) of at most limit bytes; throws BadInput naming it.
std::string ReadFile(const std::string& path, size_t limit = 16u << 20);

}  // namespace tool
