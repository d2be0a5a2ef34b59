// The velmar3 subcommands as one table: the word that names each, its line of help, how
// its options are set up and what runs it.  main() builds the command line from the
// table and dispatches through it; a new subcommand is one more row.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tool/commands.h"
#include "tool/common_options.h"
#include "tool/machine_import.h"

namespace CLI {
class App;
}

namespace tool {

// Where the command line's values land, for whichever subcommand it names.
struct Arguments {
    CommonOptions options;  // detect, call, machine show
    std::string device;     // detect --device
    std::string exportName;
    std::vector<std::string> callArgs;
    PhyOptions phy;
    InspectOptions inspect;
    DumpOptions dump;
    std::string descriptionPath, outputPath;  // eeprom build
    std::string machinePath;                  // machine check
    bool machineJson = false;
    ShowOptions show;
    ImportOptions import;  // machine import
};

struct Subcommand {
    const char* parent;  // "" for a subcommand of velmar3 itself
    const char* name;
    const char* help;  // its line in the parent's --help
    // Adds its options and footer.  Null for a group, which then needs one of its own.
    void (*setUp)(CLI::App& app, Arguments& arguments);
    // Runs it, once app (this subcommand) has been parsed.  Null for a group.
    Outcome (*run)(const CLI::App& app, const Arguments& arguments);
};

// The rows in the order --help lists them; a group's own follow it.
std::span<const Subcommand> Subcommands();

// The exit statuses, as the footers of the help texts give them.
extern const char* const kExitStatuses;

}  // namespace tool
