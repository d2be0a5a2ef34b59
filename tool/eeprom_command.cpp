// velmar3 eeprom inspect IMAGE | eeprom build DESCRIPTION.json -o IMAGE
#include <cstring>

#include "description/eeprom_image.h"
#include "description/json_input.h"
#include "tool/commands.h"
#include "tool/eeprom_views.h"
#include "tool/errors.h"
#include "tool/format.h"
#include "tool/machine_load.h"
#include "tool/output.h"
#include "tool/pci_pick.h"
#include "tool/slot.h"

namespace tool {

namespace {

using namespace sim::eeprom;

bool EndsWith(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

Image ReadEepromImage(const std::string& path) {
    if (EndsWith(path, ".json")) {
        std::string bytes = ReadFile(path);
        try {
            sim::input::Json doc = sim::input::Parse(bytes);
            return FromDescription(sim::input::Node(doc, ""));
        } catch (const sim::input::PathError& e) {
            throw BadInput(InputName(path) + ": " + (e.path().empty() ? "" : e.path() + ": ") +
                           e.what());
        }
    }
    // Never more than one byte past an image is read, whatever the file's size.
    std::string bytes;
    std::string error;
    if (!sim::input::ReadTextFile(path, bytes, error, kSize)) {
        throw BadInput(error.find("larger than") != std::string::npos
                           ? InputName(path) +
                                 ": an EEPROM image holds at most 256 bytes, the file has more"
                           : error);
    }
    Image image;
    image.fill(0xFF);
    std::memcpy(image.data(), bytes.data(), bytes.size());
    return image;
}

namespace {

Image MachineImage(const InspectOptions& options, std::string& name) {
    CommonOptions machine;
    machine.machine = options.machine;
    sim::MachineConfig config = LoadMachine(machine);
    const sim::PciFunctionConfig& f = PickAdapter(config, options.slot, "eeprom inspect -s");
    name = SlotName(f.bus, f.device, f.function);
    if (!f.adapter->eeprom) {
        throw RunFailed(name + ": the adapter has no EEPROM on its bus (\"eeprom\": null)");
    }
    return *f.adapter->eeprom;
}

}  // namespace

Outcome RunEepromInspect(const InspectOptions& options) {
    if (options.machine.empty() == options.image.empty() ||
        options.machine.empty() != options.slot.empty()) {
        throw BadInput(
            "eeprom inspect: give an image file, or --machine FILE with -s bb:dd.f (not both)");
    }
    std::string name = InputName(options.image);
    const Image image =
        options.machine.empty() ? ReadEepromImage(options.image) : MachineImage(options, name);
    return InspectEepromImage(image, name, options);
}

Outcome InspectEepromImage(const Image& image, const std::string& name,
                           const InspectOptions& options) {
    Inspection r = Inspect(image);
    bool good = r.nodeAddress.has_value() && r.checksum.verdict == ChecksumVerdict::Ok;
    Outcome outcome;
    outcome.status = good ? kExitOk : kExitFailed;
    if (options.json) {
        Json j = InspectionJson(image, r);
        j["image"] = name;
        j["good"] = good;
        outcome.out = Dump(j) + "\n";
    } else {
        outcome.out = options.hex ? HexDump(image) : InspectionText(r);
        if (!good) {
            outcome.out += std::string("Verdict: bad (") +
                           (r.nodeAddress ? "checksum" : "no good node-address copy") + ")\n";
        }
    }
    return outcome;
}

std::string RunEepromBuild(const std::string& description, const std::string& imagePath) {
    std::string text = ReadFile(description);
    Image image;
    try {
        sim::input::Json doc = sim::input::Parse(text);
        image = Build(sim::input::Node(doc, ""));
    } catch (const sim::input::PathError& e) {
        throw BadInput(InputName(description) + ": " + (e.path().empty() ? "" : e.path() + ": ") +
                       e.what());
    }
    std::string error;
    if (!WriteAll(imagePath, std::string(image.begin(), image.end()), error)) {
        throw RunFailed(error);
    }
    return imagePath == "-" ? "" : imagePath + ": 256 bytes written\n";
}

}  // namespace tool
