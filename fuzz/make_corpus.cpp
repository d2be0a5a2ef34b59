// Draws the seed corpora of the fuzz targets from the test scenarios:
//
//     fuzz_corpus OUT_DIR SAMPLE_MACHINE SCENARIO_OR_MACHINE_FILE ...
//
// Every machine a scenario runs on (its "machine", "machine_file" or "machine_text", or the
// built-in sample) becomes a machine-file seed as it stands and, when it loads, seeds for
// the other targets written with the codec: the machine for config_space, the machine and
// the call for driver_answers and setup_args, each adapter for eeprom_init and its EEPROM
// image (and structured description) for eeprom_image.  A file that is not a scenario
// is taken as a machine file itself.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "description/machine_file.h"
#include "fuzz/call_codec.h"
#include "fuzz/machine_json.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Put(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Put(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    Put(dir, name, std::string(bytes.begin(), bytes.end()));
}

uint32_t Number(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

fuzz::AdapterArgs Given(const std::vector<std::string>& a, size_t at) {
    fuzz::AdapterArgs out;
    out.bus = Number(a[at]);
    out.busType = Number(a[at + 1]);
    out.slot = Number(a[at + 2]);
    out.ioBase = Number(a[at + 3]);
    return out;
}

// The adapters of a machine, with the call that AdapterInit would get for each.
void AdapterSeeds(const fs::path& out, const std::string& stem, const sim::MachineConfig& m,
                  const Json* machineJson) {
    int n = 0;
    auto seed = [&](fuzz::InitCall call, sim::AdapterConfig adapter, const Json* eeprom) {
        const std::string name = stem + "-" + std::to_string(n++);
        fuzz::Writer w;
        fuzz::Code(w, call);
        fuzz::Code(w, adapter);
        Put(out / "eeprom_init", name + ".bin", w.bytes());
        if (adapter.eeprom) {
            Put(out / "eeprom_image", name + ".bin",
                std::vector<uint8_t>(adapter.eeprom->begin(), adapter.eeprom->end()));
        }
        if (eeprom != nullptr && eeprom->is_object()) {
            Put(out / "eeprom_image", name + ".json", eeprom->dump(1));
        }
    };
    for (size_t i = 0; i < m.pci.size(); ++i) {
        const sim::PciFunctionConfig& f = m.pci[i];
        if (!f.adapter) {
            continue;
        }
        fuzz::InitCall call;
        call.board = 8;
        call.boardId = uint32_t{f.deviceId} << 16 | f.vendorId;
        for (unsigned b = 0; b < 7; ++b) {
            if (fuzz::kKnownIds[b] == std::pair(f.vendorId, f.deviceId)) {
                call.board = b;
            }
        }
        const Json* eeprom = nullptr;
        if (machineJson && machineJson->contains("pci")) {
            const Json& fn = (*machineJson)["pci"][i];
            if (fn.contains("adapter") && fn["adapter"].contains("eeprom")) {
                eeprom = &fn["adapter"]["eeprom"];
            }
        }
        seed(call, *f.adapter, eeprom);
    }
    for (size_t i = 0; i < m.eisa.size(); ++i) {
        fuzz::InitCall call;
        call.board = 7;
        call.busKind = 2;
        const Json* eeprom = nullptr;
        if (machineJson && machineJson->contains("eisa")) {
            const Json& slot = (*machineJson)["eisa"][i];
            if (slot.contains("adapter") && slot["adapter"].contains("eeprom")) {
                eeprom = &slot["adapter"]["eeprom"];
            }
        }
        seed(call, m.eisa[i].adapter, eeprom);
    }
}

void Seeds(const fs::path& out, const std::string& stem, const std::string& machineText,
           const std::vector<std::string>& commandLine) {
    // The call's own arguments, without the command's options (--trace and the like).
    std::vector<std::string> args;
    for (const std::string& a : commandLine) {
        if (a.rfind("--", 0) != 0) {
            args.push_back(a);
        }
    }
    Put(out / "machine_file", stem + ".json", machineText);
    sim::MachineConfig m;
    std::string error;
    if (!description::ParseMachine(machineText, stem, m, error)) {
        return;
    }
    const Json parsed = Json::parse(machineText, nullptr, false);

    fuzz::Writer machine;
    fuzz::Code(machine, m);
    Put(out / "config_space", stem + ".bin", machine.bytes());
    // A seed stands for its scenario only if it reads back as the same machine; the codec
    // folds what the targets never need (buses above 63, more than 40 functions...).
    fuzz::Reader back(machine.bytes().data(), machine.bytes().size());
    sim::MachineConfig decoded;
    fuzz::Code(back, decoded);
    if (fuzz::MachineJson(decoded) != fuzz::MachineJson(m)) {
        std::cerr << "fuzz_corpus: " << stem << ": the seed holds a simplified machine\n";
    }

    fuzz::PairCall pair;
    pair.primary.from = 1;  // the machine's first PCI function
    pair.backup.from = 3;
    if (args.size() == 11 && args[0] == "call" && args[1] == "GetPhyPairs2") {
        pair.name = args[2].empty() ? 1 : 2;
        pair.device = args[2];
        pair.primary = Given(args, 3);
        pair.backup = Given(args, 7);
    }
    fuzz::Writer pairSeed = machine;
    fuzz::Code(pairSeed, pair);
    Put(out / "driver_answers", stem + ".bin", pairSeed.bytes());

    if (args.size() >= 2 && args[0] == "call" &&
        (args[1] == "GetPhy" || args[1] == "FindAdapter")) {
        fuzz::SetupCall setup;
        setup.which = args[1] == "GetPhy" ? 0 : 1;
        for (size_t i = 2; i < args.size(); ++i) {
            setup.args.emplace_back(args[i]);
        }
        fuzz::Writer setupSeed = machine;
        fuzz::Code(setupSeed, setup);
        Put(out / "setup_args", stem + ".bin", setupSeed.bytes());
    }
    AdapterSeeds(out, stem, m, parsed.is_discarded() ? nullptr : &parsed);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: fuzz_corpus OUT_DIR SAMPLE_MACHINE SCENARIO_OR_FOLDER ...\n";
        return 2;
    }
    const fs::path out = argv[1];
    const std::string sample = ReadText(argv[2]);
    Seeds(out, "sample", sample, {"call", "GetPhy", "", "0", "5", "5", "4096"});
    // A folder stands for its .json files, in name order.
    std::vector<fs::path> paths;
    for (int i = 3; i < argc; ++i) {
        if (!fs::is_directory(argv[i])) {
            paths.emplace_back(argv[i]);
            continue;
        }
        std::vector<fs::path> inside;
        for (const fs::directory_entry& e : fs::directory_iterator(argv[i])) {
            if (e.path().extension() == ".json") {
                inside.push_back(e.path());
            }
        }
        std::sort(inside.begin(), inside.end());
        paths.insert(paths.end(), inside.begin(), inside.end());
    }
    for (const fs::path& path : paths) {
        const std::string stem = path.stem().string();
        const std::string text = ReadText(path);
        const Json scenario = Json::parse(text, nullptr, false);
        if (scenario.is_discarded() || !scenario.is_object() || !scenario.contains("args")) {
            Seeds(out, stem, text, {});
            continue;
        }
        std::vector<std::string> args;
        for (const Json& a : scenario["args"]) {
            args.push_back(a.is_string() ? a.get<std::string>() : a.dump());
        }
        std::string machine = sample;
        if (scenario.contains("machine")) {
            machine = scenario["machine"].dump(1);
        } else if (scenario.contains("machine_text")) {
            machine = scenario["machine_text"].get<std::string>();
        } else if (scenario.contains("machine_file")) {
            machine = ReadText(path.parent_path() / scenario["machine_file"].get<std::string>());
        }
        Seeds(out, stem, machine, args);
    }
    return 0;
}
