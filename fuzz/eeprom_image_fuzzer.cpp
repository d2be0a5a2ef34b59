// Any file given to `velmar3 eeprom inspect`: a binary image of any length, or a JSON
// description of one.  The inspector either rejects it with one line (exit status 2) or
// reads it completely, as readable text and as one line of JSON that holds the image.
//
// The file is written and read once, through the command's own reading (its size check,
// the description's parse and every rejection line); both printings then start from the
// image that reading gave, as the command's do.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "description/eeprom_image.h"
#include "fuzz/harness.h"
#include "tool/commands.h"

namespace {

using fuzz::Broken;
using namespace description::eeprom;

// The file an input goes to (named .json for a description, .bin else), in memory where the
// system has a file system there.  Each is opened once and rewritten in place: opening it
// afresh for every input took as long as the inspection.
struct TempFile {
    std::string path;
    int fd = -1;
};

TempFile OpenTemp(bool json) {
    const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    TempFile f;
    f.path = dir + "/velmar3-fuzz-inspect-" + std::to_string(getpid()) + (json ? ".json" : ".bin");
    f.fd = open(f.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (f.fd < 0) {
        Broken("cannot create " + f.path);
    }
    return f;
}

const std::string& WriteFile(bool json, const uint8_t* data, size_t size) {
    static const TempFile files[2] = {OpenTemp(false), OpenTemp(true)};
    const TempFile& f = files[json ? 1 : 0];
    if (ftruncate(f.fd, 0) != 0 || pwrite(f.fd, data, size, 0) != static_cast<ssize_t>(size)) {
        Broken("cannot write " + f.path);
    }
    return f.path;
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

// The members of the --json line that the checks need, read as the text goes by: building
// the whole document again would cost more than the inspection it checks.
struct JsonLine {
    int depth = 0;
    bool object = false;  // the text is one object
    std::string member;   // the name of the member being read
    int hexes = 0, goods = 0;
    std::string hex;
    bool good = false;

    bool Value() { return depth > 0; }
    bool null() { return Value(); }
    bool boolean(bool value) {
        if (depth == 1 && member == "good") {
            ++goods;
            good = value;
        }
        return Value();
    }
    bool number_integer(nlohmann::json::number_integer_t) { return Value(); }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return Value(); }
    bool number_float(nlohmann::json::number_float_t, const std::string&) { return Value(); }
    bool string(std::string& value) {
        if (depth == 1 && member == "hex") {
            ++hexes;
            hex = value;
        }
        return Value();
    }
    bool binary(nlohmann::json::binary_t&) { return false; }
    bool start_object(size_t) {
        object = object || depth == 0;
        ++depth;
        return true;
    }
    bool key(std::string& name) {
        if (depth == 1) {
            member = name;
        }
        return true;
    }
    bool end_object() {
        --depth;
        return true;
    }
    bool start_array(size_t) {
        ++depth;
        return depth > 1;
    }
    bool end_array() {
        --depth;
        return true;
    }
    bool parse_error(size_t, const std::string&, const nlohmann::json::exception&) { return false; }
};

// One line of JSON: an object with one "hex" string and one "good" truth value.
bool ReadJsonLine(const std::string& out, JsonLine& line) {
    if (out.empty() || out.find('\n') != out.size() - 1) {
        return false;
    }
    const char* text = out.data();
    return nlohmann::json::sax_parse(text, text + out.size(), &line) && line.object &&
           line.hexes == 1 && line.goods == 1;
}

void CheckRejection(const std::string& path, const std::string& line, bool description,
                    size_t size) {
    if (line.rfind(path + ": ", 0) != 0 || line.find('\n') != std::string::npos) {
        Broken("eeprom inspect rejected the file with \"" + line + "\": not one line naming it");
    }
    if (!description && size <= kSize) {
        Broken("eeprom inspect rejected a binary image of " + std::to_string(size) +
               " bytes: " + line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Told apart by content, as the command tells them.
    const bool description =
        tool::IsDescription(std::string(reinterpret_cast<const char*>(data), size));
    const std::string& path = WriteFile(description, data, size);

    Image image;
    try {
        image = tool::ReadEepromImage(path);
    } catch (const tool::BadInput& e) {
        CheckRejection(path, e.what(), description, size);
        return 0;
    }
    if (!description) {
        if (size > kSize) {
            Broken("eeprom inspect read an image of " + std::to_string(size) + " bytes");
        }
        Image file;
        file.fill(0xFF);
        std::copy(data, data + size, file.begin());
        if (image != file) {
            Broken("eeprom inspect reads other bytes than the file holds");
        }
    }
    CheckInspection(image, Inspect(image));

    for (bool json : {false, true}) {
        tool::InspectOptions options;
        options.image = path;
        options.json = json;
        const tool::Outcome outcome = tool::InspectEepromImage(image, path, options);
        const std::string& out = outcome.out;
        if (out.empty() || out.back() != '\n') {
            Broken("eeprom inspect printed output that does not end a line");
        }
        if (!json) {
            continue;
        }
        JsonLine line;
        if (!ReadJsonLine(out, line)) {
            Broken(
                "eeprom inspect --json printed something that is not one line of its JSON "
                "object: " +
                out);
        }
        if (line.good != (outcome.status == tool::kExitOk)) {
            Broken("eeprom inspect's exit status disagrees with its verdict");
        }
        if (line.hex != HexBytes(image.data(), image.size())) {
            Broken("eeprom inspect --json shows other bytes than the image holds");
        }
    }
    return 0;
}
