// Any file given to `velmar3 eeprom inspect`: a binary image of any length, or a JSON
// description of one.  The inspector either rejects it with one line (exit status 2) or
// reads it completely, as readable text and as one line of JSON that holds the image.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/harness.h"
#include "description/eeprom_image.h"
#include "tool/commands.h"

namespace {

using fuzz::Broken;
using namespace sim::eeprom;

// In memory where the system has a file system there: every input is written and read twice.
std::string TempPath(bool json) {
    static const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return dir + "/velmar3-fuzz-inspect-" + std::to_string(getpid()) + (json ? ".json" : ".bin");
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        Broken("cannot write " + path);
    }
}

// What every reading of an image must hold: lists walk forward inside the image, items
// hold the data they state (cut only at the end), and the vote names a good copy.
void CheckInspection(const Image& image, const Inspection& r) {
    for (const ItemList& list : r.lists) {
        size_t next = list.start;
        for (const Item& item : list.items) {
            const size_t header = item.large ? 3 : 1;
            if (item.offset < next || item.offset >= kSize || item.tag != image[item.offset]) {
                Broken("the inspector's list " + std::to_string(list.number) +
                       " does not walk forward through the image");
            }
            if (item.large && item.offset + 2 >= kSize) {
                // Its length lies outside the image: nothing of it can be read.
                if (item.length != 0 || !item.data.empty() || !item.truncated) {
                    Broken("the inspector reads a length from beyond the image");
                }
                continue;
            }
            const size_t dataStart = item.offset + header;
            const size_t inside = dataStart >= kSize ? 0 : kSize - dataStart;
            const size_t want = item.length < inside ? item.length : inside;
            if (item.data.size() != want || item.truncated != (item.length > inside)) {
                Broken("the inspector's item at " + std::to_string(item.offset) +
                       " does not hold the data it states");
            }
            next = dataStart + item.length;
        }
    }
    if (r.nodeAddress.has_value() != (r.winner >= 0)) {
        Broken("the inspector names a node address without a winning copy");
    }
    if (r.winner >= 0) {
        if (static_cast<size_t>(r.winner) >= r.copies.size() ||
            r.copies[static_cast<size_t>(r.winner)].verdict != CopyVerdict::Good ||
            r.copies[static_cast<size_t>(r.winner)].address != *r.nodeAddress) {
            Broken("the inspector's chosen copy is not a good one");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool description = size > 0 && data[0] == '{';
    const std::string path = TempPath(description);
    WriteFile(path, data, size);

    for (bool json : {false, true}) {
        std::string out;
        tool::InspectOptions options;
        options.image = path;
        options.json = json;
        int status = tool::kExitOk;
        try {
            tool::Outcome outcome = tool::RunEepromInspect(options);
            out = outcome.out;
            status = outcome.status;
        } catch (const tool::BadInput& e) {
            const std::string line = e.what();
            if (line.rfind(path + ": ", 0) != 0 || line.find('\n') != std::string::npos) {
                Broken("eeprom inspect rejected the file with \"" + line +
                       "\": not one line naming it");
            }
            if (!description && size <= kSize) {
                Broken("eeprom inspect rejected a binary image of " + std::to_string(size) +
                       " bytes: " + line);
            }
            continue;
        }
        if (!description && size > kSize) {
            Broken("eeprom inspect read an image of " + std::to_string(size) + " bytes");
        }
        if (out.empty() || out.back() != '\n') {
            Broken("eeprom inspect printed output that does not end a line");
        }
        if (!json) {
            continue;
        }
        if (out.find('\n') != out.size() - 1) {
            Broken("eeprom inspect --json printed more than one line");
        }
        const nlohmann::json parsed = nlohmann::json::parse(out, nullptr, false);
        if (parsed.is_discarded() || !parsed.contains("hex") || !parsed["hex"].is_string()) {
            Broken("eeprom inspect --json printed something that is not its JSON object");
        }
        if (!parsed.contains("good") || parsed["good"] != (status == tool::kExitOk)) {
            Broken("eeprom inspect's exit status disagrees with its verdict");
        }
        if (!description) {
            Image image;
            image.fill(0xFF);
            std::copy(data, data + size, image.begin());
            if (parsed["hex"].get<std::string>() != HexBytes(image.data(), image.size())) {
                Broken("eeprom inspect --json shows other bytes than the file holds");
            }
            CheckInspection(image, Inspect(image));
        }
    }
    return 0;
}
