// A setup script's arguments as a caller may pass them -- any count, null strings, no
// array at all, long and odd texts, numbers far out of range -- through Velmar3GetPhy and
// Velmar3FindAdapter.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/call_codec.h"
#include "fuzz/harness.h"
#include "setup/globals.h"
#include "tool/list_syntax.h"
#include "velmar3.h"

namespace {

using fuzz::Broken;

// The arguments as the caller's memory holds them: an array of exactly that many
// pointers and each text exactly as long as it is.
struct Arguments {
    uint32_t count = 0;
    std::unique_ptr<char*[]> array;
    std::vector<std::unique_ptr<char[]>> texts;
};

Arguments Lay(const fuzz::SetupCall& call) {
    Arguments a;
    if (call.noArray) {
        a.count = call.count;
        return a;
    }
    a.count = static_cast<uint32_t>(call.args.size());
    a.array.reset(new char*[call.args.size()]);
    for (size_t i = 0; i < call.args.size(); ++i) {
        a.array[i] = nullptr;
        if (call.args[i]) {
            const std::string& text = *call.args[i];
            a.texts.emplace_back(new char[text.size() + 1]);
            std::memcpy(a.texts.back().get(), text.c_str(), text.size() + 1);
            a.array[i] = a.texts.back().get();
        }
    }
    return a;
}

bool IsDecimal(const char* text) {
    const char* p = text[0] == '-' ? text + 1 : text;
    if (*p == '\0' || std::strlen(text) > 11) {
        return false;
    }
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    sim::MachineConfig config;
    fuzz::Code(in, config);
    fuzz::SetupCall call;
    fuzz::Code(in, call);
    const bool getPhy = call.which == 0;
    const char* name = getPhy ? "Velmar3GetPhy" : "Velmar3FindAdapter";
    if (fuzz::Showing()) {
        std::vector<std::string> args = {"call", getPhy ? "GetPhy" : "FindAdapter"};
        for (const auto& a : call.args) {
            args.push_back(a.value_or("(null)"));
        }
        fuzz::Show(config, args);
    }

    sim::Machine machine(config);
    fuzz::Guard guard(machine);
    fuzz::AttachLibrary(guard);
    const fuzz::BarDwords bars = fuzz::Bars(machine, config);
    // What the previous call left in the result text, as a host would still see it.
    std::strcpy(setup::ResultText, "{\"left\",\"before\"}");
    char before[setup::kResultTextSize];
    std::memcpy(before, setup::ResultText, sizeof before);

    Arguments args = Lay(call);
    char marker = 0;
    char* text = &marker;
    guard.Begin(name,
                getPhy ? fuzz::PairQueryBounds() : fuzz::FindAdapterBounds(config.pci.size()));
    const uint8_t result = getPhy ? Velmar3GetPhy(args.count, args.array.get(), &text)
                                  : Velmar3FindAdapter(args.count, args.array.get(), &text);
    guard.End();

    if (result > 1) {
        Broken(std::string(name) + " returned " + std::to_string(result) + ", not a boolean");
    }
    if (result == 1) {
        fuzz::CheckResultText(text, name);
        if (getPhy ? !IsDecimal(text) : !tool::ParseList(text)) {
            Broken(std::string(name) + " handed back \"" + text + "\"");
        }
    } else {
        if (!getPhy) {
            Broken("Velmar3FindAdapter returned 0");
        }
        if (text != &marker || std::memcmp(before, setup::ResultText, sizeof before) != 0) {
            Broken("Velmar3GetPhy returned 0 but handed back or changed the result text");
        }
    }
    if (getPhy && result == 1 && (call.noArray || call.args.size() < 4)) {
        Broken("Velmar3GetPhy answered with fewer than four arguments");
    }
    fuzz::CheckNoLeftoverDosNames(machine, name);
    fuzz::CheckBarsKept(machine, bars, fuzz::Bars(machine, config), name);
    fuzz::DetachLibrary(guard);
    return 0;
}
