#include "tool/cli_words.h"

#include <algorithm>

#include "tool/common.h"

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

bool IsValueOption(const std::string& a) {
    return std::find(kCallValueOptions.begin(), kCallValueOptions.end(), a) !=
           kCallValueOptions.end();
}
bool IsValueOptionWithValue(const std::string& a) {
    size_t eq = a.find('=');
    return eq != std::string::npos && IsValueOption(a.substr(0, eq));
}

struct Level {
    const char* parent;  // "" for the top level
    std::vector<std::string> names;
};
const Level kLevels[] = {
    {"", {"detect", "call", "phy", "eeprom", "machine"}},
    {"eeprom", {"inspect", "build"}},
    {"machine", {"check", "sample", "show", "import"}},
};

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
        if (IsValueOption(a)) {
            if (i + 1 >= in.size()) {
                throw BadInput("call: " + a +
                               (a == "--machine" ? " needs a machine file" : " needs a value"));
            }
            options.push_back(a);
            options.push_back(in[++i]);
        } else if (IsValueOptionWithValue(a) ||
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

std::string UnknownSubcommand(const std::vector<std::string>& in) {
    std::string parent;
    for (size_t i = 1; i < in.size(); ++i) {
        const std::string& word = in[i];
        if (!word.empty() && word[0] == '-' && parent.empty()) {
            continue;  // the command's own flags (--json, --version)
        }
        if (word.empty() || word[0] == '-') {
            return "";  // a subcommand's options: CLI11 judges them
        }
        const Level* level = nullptr;
        for (const Level& l : kLevels) {
            level = parent == l.parent ? &l : level;
        }
        if (level == nullptr) {
            return "";  // below the subcommands: arguments
        }
        if (std::find(level->names.begin(), level->names.end(), word) == level->names.end()) {
            std::string near = Closest(word, level->names);
            std::string where = parent.empty() ? "" : parent + " ";
            return "unknown subcommand \"" + where + word + "\"" +
                   (near.empty() ? "" : " (did you mean " + where + near + "?)") + " (velmar3 " +
                   where + "--help)";
        }
        parent = word;
    }
    return "";
}

}  // namespace tool
