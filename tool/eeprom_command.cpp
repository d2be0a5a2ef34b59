// velmar3 eeprom inspect IMAGE (a file's image, read and shown) | eeprom build DESCRIPTION.json
// -o IMAGE.  The EEPROM of an adapter, read over the bus: eeprom_dump.cpp.
#include <cstring>

#include "description/eeprom_image.h"
#include "description/json_input.h"
#include "tool/commands.h"
#include "tool/eeprom_views.h"
#include "tool/errors.h"
#include "tool/format.h"
#include "tool/machine_load.h"
#include "tool/output.h"

namespace tool {

namespace {

using namespace description::eeprom;

constexpr size_t kDescriptionLimit = 16u << 20;

}  // namespace

bool IsDescription(const std::string& bytes) {
    const size_t first = bytes.find_first_not_of(" \t\n\r");
    return first != std::string::npos && bytes[first] == '{';
}

Image ReadEepromImage(const std::string& path) {
    const std::string name = InputName(path);
    const std::string tooLarge =
        name + ": an EEPROM image holds at most 256 bytes, the file has more";
    std::string bytes;
    std::string error;
    if (!description::input::ReadTextFile(path, bytes, error, kDescriptionLimit)) {
        throw BadInput(error.find("larger than") != std::string::npos
                           ? tooLarge + " (and a description at most 16 MiB)"
                           : error);
    }
    if (IsDescription(bytes)) {
        try {
            description::input::Json doc = description::input::Parse(bytes);
            return FromDescription(description::input::Node(doc, ""));
        } catch (const description::input::PathError& e) {
            throw BadInput(name + ": " + (e.path().empty() ? "" : e.path() + ": ") + e.what());
        }
    }
    if (bytes.size() > kSize) {
        throw BadInput(tooLarge +
                       ", and it is no description (a JSON object, which begins with {)");
    }
    Image image;
    image.fill(0xFF);
    std::memcpy(image.data(), bytes.data(), bytes.size());
    return image;
}

Outcome InspectEepromImage(const Image& image, const std::string& name,
                           const InspectOptions& options, const BusOrigin* bus) {
    Inspection r = Inspect(image);
    unsigned unread = 0;
    for (const FailedRun& run : bus ? bus->failed : std::vector<FailedRun>{}) {
        unread += run.last - run.first + 1;
    }
    bool good =
        unread == 0 && r.nodeAddress.has_value() && r.checksum.verdict == ChecksumVerdict::Ok;
    Outcome outcome;
    outcome.status = good ? kExitOk : kExitFailed;
    if (options.json) {
        Json j = InspectionJson(image, r);
        j["image"] = name;
        if (bus) {
            j["machine"] = bus->machine;
            j["read_over_bus"] = true;
            j["io_base"] = bus->ioBase;
            j["unread"] = FailedRunsJson(bus->failed);
        }
        j["good"] = good;
        outcome.out = Dump(j) + "\n";
        return outcome;
    }
    if (bus) {
        outcome.out = "Machine: " + bus->machine + "\nEEPROM of " + bus->title + ", I/O " +
                      Hex(bus->ioBase) + ", read over the bus: ";
        outcome.out += unread == 0 ? "all 256 bytes read\n"
                                   : std::to_string(unread) + " of 256 bytes could not be read " +
                                         "(each counts as 0, as the library's read leaves it):\n" +
                                         FailedRunsText(bus->failed, "  ");
    }
    if (options.hex) {
        Cells cells;
        for (size_t i = 0; i < kSize; ++i) {
            cells[i].value = image[i];
        }
        for (const FailedRun& run : bus ? bus->failed : std::vector<FailedRun>{}) {
            for (unsigned i = run.first; i <= run.last; ++i) {
                cells[i].failure = run.failure;
            }
        }
        outcome.out += ByteDump(cells, 0, kSize - 1);
    } else if (unread < kSize) {  // a read that gave nothing leaves nothing to inspect
        outcome.out += InspectionText(r);
    }
    if (!good) {
        outcome.out += "Verdict: bad (" +
                       (unread != 0 ? std::to_string(unread) + (unread == 1 ? " byte" : " bytes") +
                                          " could not be read over the bus"
                        : r.nodeAddress ? std::string("checksum")
                                        : std::string("no good node-address copy")) +
                       ")\n";
    }
    return outcome;
}

std::string RunEepromBuild(const std::string& description, const std::string& imagePath) {
    std::string text = ReadFile(description);
    Image image;
    try {
        description::input::Json doc = description::input::Parse(text);
        image = Build(description::input::Node(doc, ""));
    } catch (const description::input::PathError& e) {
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
