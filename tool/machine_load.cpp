#include "tool/machine_load.h"

#include "description/json_input.h"
#include "description/machine_file.h"
#include "tool/errors.h"

namespace tool {

sim::MachineConfig LoadMachine(const CommonOptions& options) {
    sim::MachineConfig config;
    std::string error;
    bool ok = false;
    if (options.machine.empty()) {
        ok = description::ParseMachine(kSampleMachine, "built-in sample machine", config, error);
    } else {
        std::string text;
        ok = description::input::ReadTextFile(options.machine, text, error) &&
             description::ParseMachine(text, InputName(options.machine), config, error);
    }
    if (!ok) {
        throw BadInput(error);
    }
    return config;
}

std::string InputName(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

std::string MachineName(const CommonOptions& options) {
    return options.machine.empty() ? "built-in sample" : InputName(options.machine);
}

std::string ReadFile(const std::string& path, size_t limit) {
    std::string text;
    std::string error;
    if (!description::input::ReadTextFile(path, text, error, limit)) {
        throw BadInput(error);
    }
    return text;
}

}  // namespace tool
