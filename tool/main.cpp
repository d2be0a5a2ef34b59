// velmar3: runs the Velmar-3 detection library against a simulated machine.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <sstream>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "description/json_input.h"
#include "tool/cli_words.h"
#include "tool/errors.h"
#include "tool/format.h"
#include "tool/machine_import.h"
#include "tool/output.h"
#include "tool/subcommands.h"
#include "tool/version.h"

namespace {

// One line whatever it quotes: a file name or argument may hold a newline.  Under --json
// the line is a JSON object with the same text.
int Fail(const std::string& line, int status, bool json) {
    std::fflush(stdout);
    std::string text = description::input::Printable(line);
    if (json) {
        std::string out = tool::Dump({{"error", text}, {"exit_status", status}}) + "\n";
        std::fputs(out.c_str(), stderr);
    } else {
        std::fprintf(stderr, "velmar3: %s\n", text.c_str());
    }
    return status;
}

// velmar3's own options; the JSON of errors is judged before CLI11 sees the words.
void SetUpTopLevel(CLI::App& app, bool& version) {
    // "/work/m.json" is a file, also on Windows (Wine maps such paths through Z:).
    app.allow_windows_style_options(false);
    app.require_subcommand(0, 1);
    app.add_flag("--version", version, "the command's version and the library's file version");
    app.add_flag("--json")->description("errors too as one JSON object on one line");
    app.footer(std::string("Without --machine, detect, call, phy and machine show use a built-in "
                           "sample machine\n(velmar3 machine sample prints it).\n") +
               tool::kExitStatuses);
}

std::vector<tool::SubcommandWord> SubcommandWords() {
    std::vector<tool::SubcommandWord> words;
    for (const tool::Subcommand& s : tool::Subcommands()) {
        words.push_back({s.parent, s.name});
    }
    return words;
}

tool::SubcommandOptions OptionsOf(const CLI::App& node, const std::string& parent,
                                  const std::string& name) {
    tool::SubcommandOptions out{parent, name, {}};
    for (const CLI::Option* o : node.get_options()) {
        tool::OptionWord word{{}, o->get_items_expected_max() != 0};
        for (const std::string& l : o->get_lnames()) {
            word.names.push_back("--" + l);
        }
        for (const std::string& s : o->get_snames()) {
            word.names.push_back("-" + s);
        }
        if (!word.names.empty()) {
            out.options.push_back(word);
        }
    }
    return out;
}

// The options of the command and of each subcommand, as the command line spells them.
std::vector<tool::SubcommandOptions> OptionWords(const CLI::App& app,
                                                 const std::vector<CLI::App*>& nodes) {
    std::vector<tool::SubcommandOptions> out = {OptionsOf(app, "", "")};
    const std::span<const tool::Subcommand> table = tool::Subcommands();
    for (size_t i = 0; i < nodes.size(); ++i) {
        out.push_back(OptionsOf(*nodes[i], table[i].parent, table[i].name));
    }
    return out;
}

// "detect, call, phy, eeprom or machine": the subcommands of a group ("" for the command's
// own).
std::string Choices(const std::string& parent) {
    std::vector<std::string> names;
    for (const tool::Subcommand& s : tool::Subcommands()) {
        if (s.parent == parent) {
            names.push_back(s.name);
        }
    }
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return out;
}

// The CLI11 node of each row of the table, in its order: nodes[i] is row i.
std::vector<CLI::App*> AddSubcommands(CLI::App& app, tool::Arguments& arguments) {
    std::vector<CLI::App*> nodes;
    const std::span<const tool::Subcommand> table = tool::Subcommands();
    for (const tool::Subcommand& s : table) {
        CLI::App* parent = &app;
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (*table[i].parent == '\0' && std::string(table[i].name) == s.parent) {
                parent = nodes[i];
            }
        }
        CLI::App* sub = parent->add_subcommand(s.name, s.help);
        if (s.setUp != nullptr) {
            s.setUp(*sub, arguments);
        } else {
            sub->require_subcommand(0, 1);
        }
        nodes.push_back(sub);
    }
    return nodes;
}

// What the parsed command line asks for.  Throws BadInput and RunFailed.
tool::Outcome Dispatch(const CLI::App& app, bool version, const std::vector<CLI::App*>& nodes,
                       const tool::Arguments& arguments) {
    if (version) {
        return {"velmar3 " + tool::CommandVersion() + "\nvelmar3.dll file version " +
                tool::DllFileVersion() + "\n"};
    }
    if (app.get_subcommands().empty()) {
        throw tool::BadInput("A subcommand is required: " + Choices("") + " (velmar3 --help)");
    }
    const std::span<const tool::Subcommand> table = tool::Subcommands();
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (table[i].run != nullptr && *nodes[i]) {
            return table[i].run(*nodes[i], arguments);
        }
    }
    // A group named without one of its subcommands.
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (table[i].run == nullptr && *nodes[i]) {
            const std::string group = table[i].name;
            throw tool::BadInput(group + ": a subcommand is required: " + Choices(group) +
                                 " (velmar3 " + group + " --help)");
        }
    }
    return {};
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
    // CLI11 takes no option named -vv: machine import's listing is spelt --listing.
    tool::SpellImportWords(args);
    std::string unknown = tool::UnknownSubcommand(words, SubcommandWords());
    if (!unknown.empty()) {
        return Fail(unknown, tool::kExitBadInput, json);
    }

    CLI::App app{"velmar3 -- runs the Velmar-3 detection library against a simulated machine.",
                 "velmar3"};
    bool version = false;
    SetUpTopLevel(app, version);
    tool::Arguments arguments;
    const std::vector<CLI::App*> nodes = AddSubcommands(app, arguments);

    unknown = tool::UnknownOption(args, OptionWords(app, nodes));
    if (!unknown.empty()) {
        return Fail(unknown, tool::kExitBadInput, json);
    }
    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            // --help: written like any other output, its failure noticed.
            std::ostringstream help, none;
            app.exit(e, help, none);
            std::string error;
            return tool::WriteAll("-", help.str(), error) ? tool::kExitOk
                                                          : Fail(error, tool::kExitFailed, json);
        }
        return Fail(std::string(e.what()) + " (velmar3 --help)", tool::kExitBadInput, json);
    }
    tool::Outcome outcome;
    try {
        outcome = Dispatch(app, version, nodes, arguments);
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
