#include "tool/commands.h"

namespace tool {

std::string Finish(const CommonOptions& options, sim::Machine& machine, Json json, std::string text,
                   bool withLeftovers) {
    std::vector<std::string> leftovers = machine.LeftoverDosNames();
    if (withLeftovers) {
        json["leftover_dos_names"] = leftovers;
        if (leftovers.empty()) {
            text += "DOS names left behind: none\n";
        } else {
            text += "DOS names left behind:\n";
            for (const std::string& name : leftovers) {
                text += "  " + name + "\n";
            }
        }
    }
    if (options.trace) {
        const std::vector<std::string>& lines = machine.trace();
        json["trace"] = lines;
        text += "Trace (" + std::to_string(lines.size()) +
                (lines.size() == 1 ? " line)\n" : " lines)\n");
        for (const std::string& line : lines) {
            std::string shown = line;
            while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) {
                shown.pop_back();
            }
            text += "  " + shown + "\n";
        }
    }
    if (options.stats) {
        json["stats"] = StatsJson(machine.stats());
        text += StatsText(machine.stats());
    }
    return options.json ? Dump(json) + "\n" : text;
}

}  // namespace tool
