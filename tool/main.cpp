// velmar3: runs the Velmar-3 detection library against a simulated machine.
#include <CLI/CLI.hpp>
#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "sim/json_input.h"
#include "sim/vcd_recorder.h"
#include "tool/commands.h"

namespace {

#ifdef _WIN32
constexpr bool kTraceAvailable = false;
#else
constexpr bool kTraceAvailable = true;
#endif

void AddCommon(CLI::App* app, tool::CommonOptions& options) {
    app->add_option("--machine", options.machine,
                    "machine file (JSON); without it, the built-in sample machine");
    app->add_flag("--json", options.json, "one JSON object on one line");
    app->add_flag("--trace", options.trace,
                  kTraceAvailable ? "add the trace lines the library formatted"
                                  : "not available in this (Windows) build: the DLL keeps its "
                                    "trace lines to itself");
    app->add_flag("--stats", options.stats, "add the access counts");
    app->add_option("--vcd", options.vcd,
                    "write the adapters' serial lines as a Value Change Dump to this file");
    app->add_option("--vcd-access-ns", options.vcdAccessNs,
                    "time one port access takes in the --vcd file, in ns (default 1000)")
        ->check(CLI::Range(1u, sim::kVcdAccessNsMax));
}

bool IsCallOption(const std::string& a) {
    return a == "--json" || a == "--trace" || a == "--stats" || a == "-h" || a == "--help" ||
           a.rfind("--machine=", 0) == 0 || a.rfind("--vcd=", 0) == 0 ||
           a.rfind("--vcd-access-ns=", 0) == 0;
}

bool TakesValue(const std::string& a) {
    return a == "--machine" || a == "--vcd" || a == "--vcd-access-ns";
}

// The arguments of `call` go to the library as they are, also those that look like
// options ("-1"): only the command's own options are taken out, and "--" ends them.
std::vector<std::string> ArrangeCall(const std::vector<std::string>& in) {
    size_t at = 1;
    while (at < in.size() && in[at].size() > 1 && in[at][0] == '-') {
        ++at;
    }
    if (at >= in.size() || in[at] != "call") {
        return in;
    }
    std::vector<std::string> options(in.begin(), in.begin() + static_cast<long>(at) + 1);
    std::vector<std::string> positionals;
    for (size_t i = at + 1; i < in.size(); ++i) {
        const std::string& a = in[i];
        if (a == "--") {
            positionals.insert(positionals.end(), in.begin() + static_cast<long>(i) + 1, in.end());
            break;
        }
        if (TakesValue(a) && i + 1 < in.size()) {
            options.push_back(a);
            options.push_back(in[++i]);
        } else if (IsCallOption(a) || TakesValue(a)) {
            options.push_back(a);
        } else {
            positionals.push_back(a);
        }
    }
    options.push_back("--");
    options.insert(options.end(), positionals.begin(), positionals.end());
    return options;
}

// One line whatever it quotes: a file name or argument may hold a newline.
int Fail(const std::string& line, int status) {
    std::fflush(stdout);
    std::fprintf(stderr, "velmar3: %s\n", sim::input::Printable(line).c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes as the native build: no CR before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::vector<std::string> args = ArrangeCall(std::vector<std::string>(argv, argv + argc));

    CLI::App app{"velmar3 -- runs the Velmar-3 detection library against a simulated machine.",
                 "velmar3"};
    // "/work/m.json" is a file, also on Windows (Wine maps such paths through Z:).
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.footer(
        "Without --machine, detect and call use a built-in sample machine\n"
        "(velmar3 machine sample prints it).  Exit status 2: bad input."
#ifdef _WIN32
        "\n--trace is refused in this Windows build: the DLL drops its trace lines."
#endif
    );

    tool::CommonOptions options;
    std::string device;
    CLI::App* detect = app.add_subcommand(
        "detect", "enumerate, list the cards and query the PHY of every adapter found");
    AddCommon(detect, options);
    CLI::Option* deviceOption = detect->add_option(
        "--device", device,
        "driver device name for the PHY queries (default: the machine's first device)");

    std::string exportName;
    std::vector<std::string> callArgs;
    CLI::App* call = app.add_subcommand("call", "call one export of the library, loaded afresh");
    AddCommon(call, options);
    call->add_option("export", exportName, "FindAdapter, GetPhy, GetPhyPairs2 or FindPciCards")
        ->required();
    call->add_option("args", callArgs,
                     "FindAdapter, GetPhy: the argument strings, passed on unchanged; "
                     "GetPhyPairs2: DEVICE PBUS PTYPE PSLOT PIO BBUS BTYPE BSLOT BIO");

    CLI::App* eeprom = app.add_subcommand("eeprom", "EEPROM images");
    eeprom->require_subcommand(1);
    std::string imagePath, descriptionPath;
    bool eepromJson = false;
    CLI::App* inspect = eeprom->add_subcommand(
        "inspect", "show the item lists, checksum, node address and configuration of an image");
    inspect->add_option("image", imagePath, "256-byte image, or a description (*.json)")
        ->required();
    inspect->add_flag("--json", eepromJson, "one JSON object on one line");
    CLI::App* build = eeprom->add_subcommand("build", "make an image from a description");
    build->add_option("description", descriptionPath, "{\"items\": [...]} (JSON)")->required();
    build->add_option("-o,--output", imagePath, "the image file to write")->required();

    CLI::App* machine = app.add_subcommand("machine", "machine files");
    machine->require_subcommand(1);
    std::string machinePath;
    bool machineJson = false;
    CLI::App* check = machine->add_subcommand("check", "check a machine file");
    check->add_option("file", machinePath, "machine file (JSON)")->required();
    check->add_flag("--json", machineJson, "one JSON object on one line");
    CLI::App* sample = machine->add_subcommand("sample", "print the built-in sample machine");

    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        return Fail(std::string(e.what()) + " (velmar3 --help)", tool::kExitBadInput);
    }

    std::string out;
    try {
        if ((*detect || *call) && options.trace && !kTraceAvailable) {
            throw tool::BadInput(
                "--trace is not available in the Windows build: the DLL drops its trace lines");
        }
        if (*detect) {
            out = tool::RunDetect(options, device, deviceOption->count() > 0);
        } else if (*call) {
            out = tool::RunCall(options, exportName, callArgs);
        } else if (*inspect) {
            out = tool::RunEepromInspect(imagePath, eepromJson);
        } else if (*build) {
            out = tool::RunEepromBuild(descriptionPath, imagePath);
        } else if (*check) {
            out = tool::RunMachineCheck(machinePath, machineJson);
        } else if (*sample) {
            out = tool::kSampleMachine;
        }
    } catch (const tool::BadInput& e) {
        return Fail(e.what(), tool::kExitBadInput);
    } catch (const tool::RunFailed& e) {
        return Fail(e.what(), tool::kExitFailed);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? tool::kExitOk : tool::kExitFailed;
}
