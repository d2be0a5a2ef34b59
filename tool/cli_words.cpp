#include "tool/cli_words.h"

#include <algorithm>

#include "tool/errors.h"

namespace tool {

namespace {

size_t Distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The options of `call` that take no value, and those that take one.
const std::vector<std::string> kCallFlags = {"--json", "--trace", "--stats", "--help", "-h"};
const std::vector<std::string> kCallValueOptions = {"--machine", "--vcd", "--vcd-access-ns"};

// One of those that take one, its value the next word: "--machine FILE".
bool TakesValue(const std::string& a) {
    return std::find(kCallValueOptions.begin(), kCallValueOptions.end(), a) !=
           kCallValueOptions.end();
}
// One of them with its value joined on: "--machine=FILE".
bool HasJoinedValue(const std::string& a) {
    size_t eq = a.find('=');
    return eq != std::string::npos && TakesValue(a.substr(0, eq));
}

}  // namespace

std::string Closest(const std::string& word, const std::vector<std::string>& choices) {
    std::string best;
    size_t bestDistance = 0;
    for (const std::string& c : choices) {
        size_t d = Distance(word, c);
        if (best.empty() || d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    // A prefix ("det") or up to a third of the letters wrong.
    bool prefix = !word.empty() && best.rfind(word, 0) == 0;
    return prefix || bestDistance <= std::max<size_t>(1, best.size() / 3) ? best : "";
}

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
        if (TakesValue(a)) {
            if (i + 1 >= in.size()) {
                throw BadInput("call: " + a +
                               (a == "--machine" ? " needs a machine file" : " needs a value"));
            }
            options.push_back(a);
            options.push_back(in[++i]);
        } else if (HasJoinedValue(a) ||
                   std::find(kCallFlags.begin(), kCallFlags.end(), a) != kCallFlags.end()) {
            options.push_back(a);
        } else if (a.rfind("--", 0) == 0) {
            std::vector<std::string> all = kCallFlags;
            all.insert(all.end(), kCallValueOptions.begin(), kCallValueOptions.end());
            std::string name = a.substr(0, a.find('='));
            std::string near = Closest(name, all);
            throw BadInput("call: unknown option \"" + a + "\"" +
                           (near.empty() ? "" : " (did you mean " + near + "?)") +
                           "; an argument of the export that begins with -- goes after --");
        } else {
            positionals.push_back(a);
        }
    }
    options.push_back("--");
    options.insert(options.end(), positionals.begin(), positionals.end());
    return options;
}

bool WantsJson(const std::vector<std::string>& in) {
    for (size_t i = 1; i < in.size() && in[i] != "--"; ++i) {
        if (in[i] == "--json") {
            return true;
        }
    }
    return false;
}

std::string UnknownSubcommand(const std::vector<std::string>& in,
                              const std::vector<SubcommandWord>& known) {
    std::string parent;
    for (size_t i = 1; i < in.size(); ++i) {
        const std::string& word = in[i];
        if (!word.empty() && word[0] == '-' && parent.empty()) {
            continue;  // the command's own flags (--json, --version)
        }
        if (word.empty() || word[0] == '-') {
            return "";  // a subcommand's options: CLI11 judges them
        }
        std::vector<std::string> names;  // of the group the word is in
        for (const SubcommandWord& k : known) {
            if (k.parent == parent) {
                names.push_back(k.name);
            }
        }
        if (names.empty()) {
            return "";  // below the subcommands: arguments
        }
        if (std::find(names.begin(), names.end(), word) == names.end()) {
            std::string near = Closest(word, names);
            std::string where = parent.empty() ? "" : parent + " ";
            return "unknown subcommand \"" + where + word + "\"" +
                   (near.empty() ? "" : " (did you mean " + where + near + "?)") + " (velmar3 " +
                   where + "--help)";
        }
        parent = word;
    }
    return "";
}

namespace {

bool IsNumber(const std::string& w) {
    return w.size() > 1 && w[0] == '-' && w.find_first_not_of("0123456789", 1) == w.npos;
}

const OptionWord* FindOption(const std::vector<OptionWord>& options, const std::string& name) {
    for (const OptionWord& o : options) {
        if (std::find(o.names.begin(), o.names.end(), name) != o.names.end()) {
            return &o;
        }
    }
    return nullptr;
}

// Whether word names options of `options` in full: "--json", "--machine=F", "-s", "-s6",
// "-vt"; needsValue: the next word is the last one's value.
bool KnownOption(const std::vector<OptionWord>& options, const std::string& word,
                 bool& needsValue) {
    const size_t eq = word.find('=');
    const std::string name = word.substr(0, eq);
    needsValue = false;
    if (const OptionWord* o = FindOption(options, name)) {
        needsValue = o->takesValue && eq == std::string::npos;
        return true;
    }
    if (word.rfind("--", 0) == 0 || eq != std::string::npos) {
        return false;
    }
    // Short options run together: flags, the last of them perhaps with its value.
    for (size_t i = 1; i < word.size(); ++i) {
        const OptionWord* o = FindOption(options, std::string("-") + word[i]);
        if (o == nullptr) {
            return false;
        }
        if (o->takesValue) {
            needsValue = i + 1 == word.size();
            return true;
        }
    }
    return true;
}

}  // namespace

std::string UnknownOption(const std::vector<std::string>& in,
                          const std::vector<SubcommandOptions>& known) {
    const SubcommandOptions* at = nullptr;  // the command's own options first
    for (const SubcommandOptions& k : known) {
        at = k.parent.empty() && k.name.empty() ? &k : at;
    }
    if (at == nullptr) {
        return "";
    }
    bool value = false;
    for (size_t i = 1; i < in.size(); ++i) {
        const std::string& word = in[i];
        if (value) {
            value = false;
            continue;
        }
        if (word == "--") {
            return "";
        }
        const SubcommandOptions* sub = nullptr;
        for (const SubcommandOptions& k : known) {
            bool below = at->parent.empty() && at->name.empty()
                             ? k.parent.empty()
                             : k.parent == at->name && at->parent.empty();
            if (below && !k.name.empty() && k.name == word) {
                sub = &k;
            }
        }
        if (sub != nullptr) {
            at = sub;
            continue;
        }
        if (word.size() < 2 || word[0] != '-' || IsNumber(word)) {
            continue;
        }
        if (at->name == "call" && at->parent.empty()) {
            return "";
        }
        if (KnownOption(at->options, word, value)) {
            continue;
        }
        // A long name is suggested for a long one; one letter is no help for another.
        const std::string name = word.substr(0, word.find('='));
        std::vector<std::string> names;
        for (const OptionWord& o : at->options) {
            for (const std::string& n : o.names) {
                if (n.rfind("--", 0) == 0 && name.rfind("--", 0) == 0) {
                    names.push_back(n);
                }
            }
        }
        const std::string near = Closest(name, names);
        const std::string where =
            at->name.empty() ? "" : (at->parent.empty() ? "" : at->parent + " ") + at->name;
        return (where.empty() ? "" : where + ": ") + "unknown option \"" + word + "\"" +
               (near.empty() ? "" : " (did you mean " + near + "?)") + " (velmar3 " +
               (where.empty() ? "" : where + " ") + "--help)";
    }
    return "";
}

}  // namespace tool
