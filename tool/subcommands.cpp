#include "tool/subcommands.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "description/json_input.h"
#include "sim/vcd_recorder.h"
#include "tool/errors.h"
#include "tool/machine_import.h"
#include "tool/machine_load.h"

namespace tool {

const char* const kExitStatuses =
    "Exit status: 0 done; 1 a negative answer, a failed write (standard output, -o, --vcd) or "
    "a run that could not be completed; 2 bad input (a bad command line, a missing, malformed "
    "or oversized file)";

namespace {

#ifdef _WIN32
constexpr bool kTraceAvailable = false;
#else
constexpr bool kTraceAvailable = true;
#endif

void AddMachine(CLI::App& app, CommonOptions& options) {
    app.add_option("--machine", options.machine,
                   "machine file (JSON, - for standard input); without it, the built-in "
                   "sample machine");
}

void AddCommon(CLI::App& app, CommonOptions& options) {
    AddMachine(app, options);
    app.add_flag("--json", options.json, "one JSON object on one line");
    app.add_flag("--trace", options.trace,
                 kTraceAvailable ? "add the trace lines the library formatted, by call"
                                 : "not available in this (Windows) build: the DLL keeps its "
                                   "trace lines to itself");
    app.add_flag("--stats", options.stats, "add the access counts");
    app.add_option("--vcd", options.vcd,
                   "write the adapters' serial lines as a Value Change Dump to this file")
        ->check(CLI::Validator(
            [](std::string& path) -> std::string {
                if (path.empty()) {
                    return "an empty name names no file";
                }
                // The command's own output goes there.
                return path == "-" ? "standard output carries the command's report: name a file"
                                   : "";
            },
            "FILE"));
    app.add_option("--vcd-access-ns", options.vcdAccessNs,
                   "time one port access takes in the --vcd file, in ns (default 1000)")
        ->check(CLI::Range(1u, sim::kVcdAccessNsMax));
}

// The footer of a subcommand that calls the library's exports.
std::string CallingFooter(const std::string& notes) {
    return notes + (kTraceAvailable ? "" : "\n--trace is refused: the DLL drops its trace lines.") +
           "\n" + kExitStatuses;
}

void RefuseTraceWithoutLines(const CommonOptions& options) {
    if (options.trace && !kTraceAvailable) {
        throw BadInput(
            "--trace is not available in the Windows build: the DLL drops its trace lines");
    }
}

// A forgotten --machine: the file would go to the export as an argument string.
void NoteFileArguments(const CommonOptions& options, const std::vector<std::string>& args) {
    if (!options.machine.empty()) {
        return;
    }
    for (const std::string& a : args) {
        if (a.size() > 5 && a.compare(a.size() - 5, 5, ".json") == 0) {
            std::fprintf(stderr,
                         "velmar3: note: \"%s\" goes to the export as an argument string and the "
                         "machine is the built-in sample (for a machine file: --machine %s)\n",
                         description::input::Printable(a).c_str(),
                         description::input::Printable(a).c_str());
        }
    }
}

void SetUpDetect(CLI::App& app, Arguments& a) {
    AddCommon(app, a.options);
    app.add_option("--device", a.device,
                   "driver device name for the PHY queries (default: the machine's first device)");
    app.footer(CallingFooter(
        "MEANING tells where each PHY code came from, as the run showed it;\nREASON, for 99, "
        "what the hardware showed."));
}

Outcome Detect(const CLI::App& app, const Arguments& a) {
    RefuseTraceWithoutLines(a.options);
    return {RunDetect(a.options, a.device, app.count("--device") > 0)};
}

void SetUpCall(CLI::App& app, Arguments& a) {
    AddCommon(app, a.options);
    app.add_option("export", a.exportName, "FindAdapter, GetPhy, GetPhyPairs2 or FindPciCards")
        ->required();
    app.add_option("args", a.callArgs,
                   "FindAdapter, GetPhy: the argument strings, passed on unchanged; "
                   "GetPhyPairs2: DEVICE PBUS PTYPE PSLOT PIO BBUS BTYPE BSLOT BIO");
    app.footer(CallingFooter(
        "An argument that begins with -- goes after --; numbers such as -5 are arguments.\nAny "
        "other word beginning with -- is refused."));
}

Outcome Call(const CLI::App&, const Arguments& a) {
    RefuseTraceWithoutLines(a.options);
    NoteFileArguments(a.options, a.callArgs);
    return {RunCall(a.options, a.exportName, a.callArgs)};
}

// -s as the views of one adapter take it.
constexpr const char* kSlotHelp =
    "the adapter: bb:dd.f (hex, as lspci -s), or eisa:BUS:SLOT for an EISA adapter";

void SetUpPhy(CLI::App& app, Arguments& a) {
    AddMachine(app, a.phy.common);
    app.add_option("-s,--slot", a.phy.slot, kSlotHelp)->required();
    app.add_option("-p,--phy", a.phy.phy, "only this management address (0-31), as mii-tool -p");
    app.add_flag("-v,--verbose", a.phy.verbose,
                 "-vv: also every register 0-31 of each PHY, as mii-tool -vv (the view is "
                 "mii-tool -v's already)");
    app.add_flag("--json", a.phy.common.json, "one JSON object on one line");
    app.footer(
        "The status register is read twice, as mii-tool reads it: the second read is the "
        "current state,\nthe first shows an event its latches held.\n"
        "Exit status: 0 a PHY answers every read; 1 none answers, a PHY leaves a read "
        "unanswered, the line\nanswers instead of a PHY, or the adapter cannot be reached; 2 "
        "bad input");
}

Outcome Phy(const CLI::App&, const Arguments& a) {
    return RunPhy(a.phy);
}

void SetUpEepromInspect(CLI::App& app, Arguments& a) {
    app.add_option("image", a.inspect.image,
                   "a 256-byte image or a description (a JSON object), or - for standard input");
    app.add_option("--machine", a.inspect.machine,
                   "with -s: the machine file (default: the built-in sample)");
    app.add_option("-s,--slot", a.inspect.slot,
                   std::string(kSlotHelp) + ": its EEPROM, read over the bus");
    app.add_flag("--json", a.inspect.json, "one JSON object on one line");
    app.add_flag("--hex", a.inspect.hex, "the bytes, as i2cdump shows them");
    app.footer(
        "A file whose first character after blanks is { is a description; any other file "
        "the image's bytes.\n"
        "Exit status: 0 the checksum and a node address are good; 1 either is bad, or a byte "
        "could not be\nread over the bus; 2 bad input");
}

Outcome EepromInspect(const CLI::App&, const Arguments& a) {
    return RunEepromInspect(a.inspect);
}

void SetUpEepromDump(CLI::App& app, Arguments& a) {
    AddMachine(app, a.dump.common);
    app.add_option("-s,--slot", a.dump.slot, kSlotHelp)->required();
    app.add_option("mode", a.dump.mode, "b: byte by byte (the default); w: a word at each register")
        ->default_val("b");
    app.add_option("-r,--range", a.dump.range,
                   "only registers FIRST-LAST (0x00-0xff), as i2cdump -r");
    app.add_flag("--json", a.dump.common.json, "one JSON object on one line");
    app.footer(
        "Each register is read over the bus by the library's EepromReadByte; XX marks one "
        "that could not be.\n"
        "Exit status: 0 every register read; 1 one could not be, or the adapter cannot be "
        "reached; 2 bad input");
}

Outcome EepromDump(const CLI::App&, const Arguments& a) {
    return RunEepromDump(a.dump);
}

void SetUpEepromBuild(CLI::App& app, Arguments& a) {
    app.add_option("description", a.descriptionPath,
                   "{\"items\": [...]} (JSON), or - for standard input")
        ->required();
    app.add_option("-o,--output", a.outputPath, "the image file to write (- for standard output)")
        ->required();
    app.footer(kExitStatuses);
}

Outcome EepromBuild(const CLI::App&, const Arguments& a) {
    return {RunEepromBuild(a.descriptionPath, a.outputPath)};
}

void SetUpMachineCheck(CLI::App& app, Arguments& a) {
    app.add_option("file", a.machinePath, "machine file (JSON), or - for standard input")
        ->required();
    app.add_flag("--json", a.machineJson, "one JSON object on one line");
    app.footer(kExitStatuses);
}

Outcome MachineCheck(const CLI::App&, const Arguments& a) {
    return {RunMachineCheck(a.machinePath, a.machineJson)};
}

void SetUpMachineSample(CLI::App& app, Arguments&) {
    app.footer("Exit status: 0 done; 1 a failed write; 2 bad input");
}

Outcome MachineSample(const CLI::App&, const Arguments&) {
    return {kSampleMachine};
}

void SetUpMachineShow(CLI::App& app, Arguments& a) {
    AddMachine(app, a.options);
    app.add_flag("-v,--verbose", a.show.verbose,
                 "the registers decoded as lspci -v does; -vv as lspci -vv does");
    app.add_flag("-t,--tree", a.show.tree, "the bus tree through the bridges (lspci -t)");
    app.add_flag("-n", a.show.numeric, "numeric IDs; -nn names and numbers");
    app.add_flag("-x", a.show.hex,
                 "the standard header in hex, as lspci -x writes it; -xxx all 256 bytes");
    app.add_flag("-D", a.show.domain, "the domain (0000) in front of every slot");
    app.add_flag("-k", a.show.kernel,
                 "the driver instance (KelVM3n) whose pair record names the adapter");
    app.add_option("-s,--slot", a.show.slot, "only [[bus]:][dev][.fn] (hex)");
    app.add_option("-d,--id", a.show.device, "only [vendor]:[device] (hex)");
    app.add_flag("--json", a.show.json, "one JSON object on one line");
    app.footer(kExitStatuses);
}

Outcome MachineShow(const CLI::App&, const Arguments& a) {
    return {RunMachineShow(a.options, a.show)};
}

void SetUpMachineImport(CLI::App& app, Arguments& a) {
    app.add_option("dump", a.import.dump, "lspci -xxx output (- for standard input)")->required();
    app.add_option("--listing", a.import.listing,
                   "(or -vv LISTING) lspci -vv output of the same machine, for the register sizes");
    app.add_option("-o,--output", a.import.output,
                   "the machine file to write (default: standard output)");
    app.footer(std::string("A base address register that holds an address needs its size: "
                           "lspci -vv prints it.\n") +
               kExitStatuses);
}

Outcome MachineImport(const CLI::App&, const Arguments& a) {
    return {RunMachineImport(a.import)};
}

const Subcommand kSubcommands[] = {
    {"", "detect", "enumerate, list the cards and query the PHY of every adapter found",
     SetUpDetect, Detect},
    {"", "call", "call one export of the library, loaded afresh", SetUpCall, Call},
    {"", "phy", "the PHYs of one adapter, read through the library's MII layer (like mii-tool -v)",
     SetUpPhy, Phy},
    {"", "eeprom", "EEPROM images, and an adapter's EEPROM", nullptr, nullptr},
    {"eeprom", "inspect",
     "show the item lists, checksum, node address and configuration of an image",
     SetUpEepromInspect, EepromInspect},
    {"eeprom", "dump", "an adapter's EEPROM read over the bus, as i2cdump shows it",
     SetUpEepromDump, EepromDump},
    {"eeprom", "build", "make an image from a description", SetUpEepromBuild, EepromBuild},
    {"", "machine", "machine files", nullptr, nullptr},
    {"machine", "check", "check a machine file, and warn of what the library will never see",
     SetUpMachineCheck, MachineCheck},
    {"machine", "sample", "print the built-in sample machine", SetUpMachineSample, MachineSample},
    {"machine", "show", "the PCI functions of a machine, as lspci shows them", SetUpMachineShow,
     MachineShow},
    {"machine", "import", "a machine file from what lspci -xxx printed on a real machine",
     SetUpMachineImport, MachineImport},
};

}  // namespace

std::span<const Subcommand> Subcommands() {
    return kSubcommands;
}

}  // namespace tool
