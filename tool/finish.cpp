#include "tool/finish.h"

#include <vector>

#include "tool/machine_load.h"
#include "tool/records.h"

namespace tool {

namespace {

std::string TraceText(const Session& session) {
    const std::vector<std::string>& lines = session.machine().trace();
    std::string text =
        "Trace (" + std::to_string(lines.size()) + (lines.size() == 1 ? " line)\n" : " lines)\n");
    bool grouped = session.calls().size() > 1;
    for (const CallRecord& call : session.calls()) {
        if (grouped) {
            text += "  " + call.text + "\n";
        }
        for (size_t i = call.traceBegin; i < call.traceEnd && i < lines.size(); ++i) {
            std::string shown = lines[i];
            while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) {
                shown.pop_back();
            }
            text += (grouped ? "    " : "  ") + shown + "\n";
        }
    }
    return text;
}

}  // namespace

std::string Finish(const CommonOptions& options, Session& session, Json json, std::string text,
                   bool withLeftovers) {
    sim::Machine& machine = session.machine();
    json["machine"] = MachineName(options);
    text = "Machine: " + MachineName(options) + "\n" + text;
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
        json["trace"] = machine.trace();
        text += TraceText(session);
    }
    if (options.stats) {
        json["stats"] = StatsJson(machine.stats());
        text += StatsText(machine.stats());
    }
    return options.json ? Dump(json) + "\n" : text;
}

}  // namespace tool
