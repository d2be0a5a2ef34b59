// velmar3: runs the Velmar-3 detection library against a simulated machine.
#include <CLI/CLI.hpp>
#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "description/json_input.h"
#include "sim/vcd_recorder.h"
#include "tool/cli_words.h"
#include "tool/commands.h"
#include "tool/machine_import.h"
#include "tool/output.h"
#include "tool/version.h"

namespace {

#ifdef _WIN32
constexpr bool kTraceAvailable = false;
#else
constexpr bool kTraceAvailable = true;
#endif

constexpr const char* kExitStatuses =
    "Exit status: 0 done; 1 a negative answer or a failed write; 2 bad input (a bad command "
    "line, a missing, malformed or oversized file)";

void AddMachine(CLI::App* app, tool::CommonOptions& options) {
    app->add_option("--machine", options.machine,
                    "machine file (JSON, - for standard input); without it, the built-in "
                    "sample machine");
}

void AddCommon(CLI::App* app, tool::CommonOptions& options) {
    AddMachine(app, options);
    app->add_flag("--json", options.json, "one JSON object on one line");
    app->add_flag("--trace", options.trace,
                  kTraceAvailable ? "add the trace lines the library formatted, by call"
                                  : "not available in this (Windows) build: the DLL keeps its "
                                    "trace lines to itself");
    app->add_flag("--stats", options.stats, "add the access counts");
    app->add_option("--vcd", options.vcd,
                    "write the adapters' serial lines as a Value Change Dump to this file");
    app->add_option("--vcd-access-ns", options.vcdAccessNs,
                    "time one port access takes in the --vcd file, in ns (default 1000)")
        ->check(CLI::Range(1u, sim::kVcdAccessNsMax));
}

// One line whatever it quotes: a file name or argument may hold a newline.  Under --json
// the line is a JSON object with the same text.
int Fail(const std::string& line, int status, bool json) {
    std::fflush(stdout);
    std::string text = sim::input::Printable(line);
    if (json) {
        std::string out = tool::Dump({{"error", text}, {"exit_status", status}}) + "\n";
        std::fputs(out.c_str(), stderr);
    } else {
        std::fprintf(stderr, "velmar3: %s\n", text.c_str());
    }
    return status;
}

// A forgotten --machine: the file would go to the export as an argument string.
void NoteFileArguments(const tool::CommonOptions& options, const std::vector<std::string>& args) {
    if (!options.machine.empty()) {
        return;
    }
    for (const std::string& a : args) {
        if (a.size() > 5 && a.compare(a.size() - 5, 5, ".json") == 0) {
            std::fprintf(stderr,
                         "velmar3: note: \"%s\" goes to the export as an argument string and the "
                         "machine is the built-in sample (for a machine file: --machine %s)\n",
                         sim::input::Printable(a).c_str(), sim::input::Printable(a).c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes as the native build: no CR before each LF, images byte for byte.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::vector<std::string> words(argv, argv + argc);
    bool json = tool::WantsJson(words);
    std::vector<std::string> args;
    try {
        args = tool::ArrangeCall(words);
    } catch (const tool::BadInput& e) {
        return Fail(e.what(), tool::kExitBadInput, json);
    }
    tool::SpellImportWords(args);
    std::string unknown = tool::UnknownSubcommand(words);
    if (!unknown.empty()) {
        return Fail(unknown, tool::kExitBadInput, json);
    }

    CLI::App app{"velmar3 -- runs the Velmar-3 detection library against a simulated machine.",
                 "velmar3"};
    // "/work/m.json" is a file, also on Windows (Wine maps such paths through Z:).
    app.allow_windows_style_options(false);
    app.require_subcommand(0, 1);
    bool version = false;
    bool topJson = false;
    app.add_flag("--version", version, "the command's version and the library's file version");
    app.add_flag("--json", topJson, "errors too as one JSON object on one line");
    app.footer(std::string("Without --machine, detect, call, phy and machine show use a built-in "
                           "sample machine\n(velmar3 machine sample prints it).\n") +
               kExitStatuses);

    tool::CommonOptions options;
    std::string device;
    CLI::App* detect = app.add_subcommand(
        "detect", "enumerate, list the cards and query the PHY of every adapter found");
    AddCommon(detect, options);
    CLI::Option* deviceOption = detect->add_option(
        "--device", device,
        "driver device name for the PHY queries (default: the machine's first device)");
    detect->footer(std::string("MEANING tells where each PHY code came from, as the run showed "
                               "it;\nREASON, for 99, what the hardware showed.") +
                   (kTraceAvailable ? "" : "\n--trace is refused: the DLL drops its trace lines.") +
                   "\n" + kExitStatuses);

    std::string exportName;
    std::vector<std::string> callArgs;
    CLI::App* call = app.add_subcommand("call", "call one export of the library, loaded afresh");
    AddCommon(call, options);
    call->add_option("export", exportName, "FindAdapter, GetPhy, GetPhyPairs2 or FindPciCards")
        ->required();
    call->add_option("args", callArgs,
                     "FindAdapter, GetPhy: the argument strings, passed on unchanged; "
                     "GetPhyPairs2: DEVICE PBUS PTYPE PSLOT PIO BBUS BTYPE BSLOT BIO");
    call->footer(std::string("An argument that begins with -- goes after --; numbers such as -5 "
                             "are arguments.\nAny other word beginning with -- is refused.") +
                 (kTraceAvailable ? "" : "\n--trace is refused: the DLL drops its trace lines.") +
                 "\n" + kExitStatuses);

    std::string phySlot;
    CLI::App* phy = app.add_subcommand(
        "phy", "the PHYs of one adapter, read through the library's MII layer (like mii-tool -v)");
    AddMachine(phy, options);
    phy->add_option("-s,--slot", phySlot, "the adapter, as bb:dd.f (hex)")->required();
    phy->add_flag("--json", options.json, "one JSON object on one line");
    phy->footer(
        "Exit status: 0 a PHY answers every read; 1 none answers, a PHY leaves a read "
        "unanswered, or the adapter cannot be reached; 2 bad input");

    CLI::App* eeprom = app.add_subcommand("eeprom", "EEPROM images");
    eeprom->require_subcommand(1);
    tool::InspectOptions inspectOptions;
    std::string descriptionPath, outputPath;
    CLI::App* inspect = eeprom->add_subcommand(
        "inspect", "show the item lists, checksum, node address and configuration of an image");
    inspect->add_option("image", inspectOptions.image,
                        "256-byte image, a description (*.json), or - for standard input");
    inspect->add_option("--machine", inspectOptions.machine,
                        "take the EEPROM of an adapter of this machine file (with -s)");
    inspect->add_option("-s,--slot", inspectOptions.slot, "the adapter, as bb:dd.f (hex)");
    inspect->add_flag("--json", inspectOptions.json, "one JSON object on one line");
    inspect->add_flag("--hex", inspectOptions.hex, "the bytes, as i2cdump shows them");
    inspect->footer(
        "Exit status: 0 the checksum and a node address are good; 1 either is bad; "
        "2 bad input");
    CLI::App* build = eeprom->add_subcommand("build", "make an image from a description");
    build
        ->add_option("description", descriptionPath,
                     "{\"items\": [...]} (JSON), or - for standard input")
        ->required();
    build->add_option("-o,--output", outputPath, "the image file to write (- for standard output)")
        ->required();
    build->footer(kExitStatuses);

    CLI::App* machine = app.add_subcommand("machine", "machine files");
    machine->require_subcommand(1);
    std::string machinePath;
    bool machineJson = false;
    CLI::App* check = machine->add_subcommand(
        "check", "check a machine file, and warn of what the library will never see");
    check->add_option("file", machinePath, "machine file (JSON), or - for standard input")
        ->required();
    check->add_flag("--json", machineJson, "one JSON object on one line");
    check->footer(kExitStatuses);
    CLI::App* sample = machine->add_subcommand("sample", "print the built-in sample machine");
    sample->footer("Exit status: 0 done; 1 a failed write");
    tool::ShowOptions showOptions;
    CLI::App* show =
        machine->add_subcommand("show", "the PCI functions of a machine, as lspci shows them");
    AddMachine(show, options);
    show->add_flag("-v,--verbose", showOptions.verbose,
                   "the registers decoded as lspci -v does; -vv as lspci -vv does");
    show->add_flag("-t,--tree", showOptions.tree, "the bus tree through the bridges (lspci -t)");
    show->add_flag("-n", showOptions.numeric, "numeric IDs; -nn names and numbers");
    show->add_flag("-x", showOptions.hex,
                   "the standard header in hex, as lspci -x writes it; -xxx all 256 bytes");
    show->add_flag("-D", showOptions.domain, "the domain (0000) in front of every slot");
    show->add_flag("-k", showOptions.kernel,
                   "the driver instance (KelVM3n) whose pair record names the adapter");
    show->add_option("-s,--slot", showOptions.slot, "only [[bus]:][dev][.fn] (hex)");
    show->add_option("-d,--id", showOptions.device, "only [vendor]:[device] (hex)");
    show->add_flag("--json", showOptions.json, "one JSON object on one line");
    show->footer(kExitStatuses);
    tool::ImportOptions importOptions;
    CLI::App* import = machine->add_subcommand(
        "import", "a machine file from what lspci -xxx printed on a real machine");
    import->add_option("dump", importOptions.dump, "lspci -xxx output (- for standard input)")
        ->required();
    import->add_option(
        "--listing", importOptions.listing,
        "(or -vv LISTING) lspci -vv output of the same machine, for the register sizes");
    import->add_option("-o,--output", importOptions.output,
                       "the machine file to write (default: standard output)");
    import->footer(std::string("A base address register that holds an address needs its size: "
                               "lspci -vv prints it.\n") +
                   kExitStatuses);

    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        return Fail(std::string(e.what()) + " (velmar3 --help)", tool::kExitBadInput, json);
    }

    tool::Outcome outcome;
    try {
        if (version) {
            outcome.out = "velmar3 " + tool::CommandVersion() + "\nvelmar3.dll file version " +
                          tool::DllFileVersion() + "\n";
        } else if (app.get_subcommands().empty()) {
            throw tool::BadInput(
                "A subcommand is required: detect, call, phy, eeprom or machine "
                "(velmar3 --help)");
        } else if ((*detect || *call) && options.trace && !kTraceAvailable) {
            throw tool::BadInput(
                "--trace is not available in the Windows build: the DLL drops its trace lines");
        } else if (*detect) {
            outcome.out = tool::RunDetect(options, device, deviceOption->count() > 0);
        } else if (*call) {
            NoteFileArguments(options, callArgs);
            outcome.out = tool::RunCall(options, exportName, callArgs);
        } else if (*phy) {
            outcome = tool::RunPhy(options, phySlot);
        } else if (*inspect) {
            outcome = tool::RunEepromInspect(inspectOptions);
        } else if (*build) {
            outcome.out = tool::RunEepromBuild(descriptionPath, outputPath);
        } else if (*check) {
            outcome.out = tool::RunMachineCheck(machinePath, machineJson);
        } else if (*sample) {
            outcome.out = tool::kSampleMachine;
        } else if (*show) {
            outcome.out = tool::RunMachineShow(options, showOptions);
        } else if (*import) {
            outcome.out = tool::RunMachineImport(importOptions);
        }
    } catch (const tool::BadInput& e) {
        return Fail(e.what(), tool::kExitBadInput, json);
    } catch (const tool::RunFailed& e) {
        return Fail(e.what(), tool::kExitFailed, json);
    }
    std::string error;
    if (!tool::WriteAll("-", outcome.out, error)) {
        return Fail(error, tool::kExitFailed, json);
    }
    return outcome.status;
}
