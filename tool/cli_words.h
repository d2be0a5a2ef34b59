// The command line before CLI11 sees it: the words of `call`, and names close to a
// mistyped one.
#pragma once

#include <string>
#include <vector>

namespace tool {

// The choice nearest to word by edit distance, or "" when none is near enough to be a
// likely typing mistake.
std::string Closest(const std::string& word, const std::vector<std::string>& choices);

// Rearranges the words of `call` so that the export's arguments follow "--": its own
// options are taken out, numbers such as "-5" stay arguments, and everything after a "--"
// is an argument.  Any other word that begins with "--" is a mistyped option: BadInput.
std::vector<std::string> ArrangeCall(const std::vector<std::string>& in);

// Whether the words ask for JSON output (before any "--"), so that errors are JSON too.
bool WantsJson(const std::vector<std::string>& in);

// A subcommand as the command line names it: the word of its group ("" for one of the
// command itself) and its own.
struct SubcommandWord {
    std::string parent, name;
};

// The first subcommand word of the command line that names none of known, with the
// closest one of its group; "" when all is well.
std::string UnknownSubcommand(const std::vector<std::string>& in,
                              const std::vector<SubcommandWord>& known);

// An option as the command line spells it ("--machine", "-s"), and whether the next word
// (or what follows "=") is its value.
struct OptionWord {
    std::vector<std::string> names;
    bool takesValue = false;
};
// The options of the command itself (parent and name ""), or of one subcommand.
struct SubcommandOptions {
    std::string parent, name;
    std::vector<OptionWord> options;
};

// The first word that is spelled as an option but names none of the subcommand it
// follows, with the closest name of that subcommand: "detect: unknown option \"--machin\"
// (did you mean --machine?) (velmar3 detect --help)"; "" when all is well.  The words of
// `call` are ArrangeCall's to judge; "-" and numbers such as "-5" are no options.
std::string UnknownOption(const std::vector<std::string>& in,
                          const std::vector<SubcommandOptions>& known);

}  // namespace tool
