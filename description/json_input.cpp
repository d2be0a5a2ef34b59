#include "description/json_input.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>

namespace description::input {

namespace {

std::string Escape(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

std::string TypeName(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::number_float:
            return "a fraction";
        default:
            return "a number";
    }
}

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
    }
    return text;
}

// Where the parser stands, so that a key given twice can be named by its path.
struct Frame {
    bool array = false;
    size_t count = 0;  // elements finished (arrays)
    std::string key;   // current key (objects)
    std::set<std::string> keys;
};

std::string PathOf(const std::vector<Frame>& frames) {
    std::string path;
    for (const Frame& f : frames) {
        path += "/" + (f.array ? std::to_string(f.count) : Escape(f.key));
    }
    return path;
}

void ElementDone(std::vector<Frame>& frames) {
    if (!frames.empty() && frames.back().array) {
        ++frames.back().count;
    }
}

}  // namespace

bool ReadTextFile(const std::string& path, std::string& text, std::string& error, size_t limit) {
    bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : path;
    std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = name + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[4096];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (n > limit - text.size()) {
            tooLarge = true;
            break;
        }
        text.append(buffer, n);
    }
    bool failed = !tooLarge && std::ferror(file) != 0;
    int why = errno;
    if (!standardInput) {
        std::fclose(file);
    }
    if (tooLarge) {
        text.clear();
        error = name + ": larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    if (failed) {
        error = name + ": cannot be read: " + std::strerror(why);
        return false;
    }
    return true;
}

Json Parse(const std::string& text) {
    std::vector<Frame> frames;
    auto watch = [&frames](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                frames.push_back(Frame{});
                break;
            case Json::parse_event_t::array_start:
                frames.push_back(Frame{true, 0, {}, {}});
                break;
            case Json::parse_event_t::key: {
                Frame& f = frames.back();
                f.key = parsed.get<std::string>();
                if (!f.keys.insert(f.key).second) {
                    throw PathError(PathOf(frames), "the key \"" + f.key + "\" is given twice");
                }
                break;
            }
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                frames.pop_back();
                ElementDone(frames);
                break;
            case Json::parse_event_t::value:
                ElementDone(frames);
                break;
        }
        return true;
    };
    // The parser takes a NUL byte for the end of the text and would ignore what follows.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        throw PathError("", "not JSON: a NUL byte at offset " + std::to_string(nul));
    }
    try {
        return Json::parse(text, watch);
    } catch (const Json::exception& e) {  // also a number beyond a double (out_of_range)
        std::string what = e.what();
        size_t start = what.find("] ");
        what = start == std::string::npos ? what : what.substr(start + 2);
        const std::string lead = "parse error at ";
        if (what.compare(0, lead.size(), lead) == 0) {
            what = what.substr(lead.size());
        }
        throw PathError("", "not JSON: " + OneLine(what));
    }
}

std::string Printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string HexNumber(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIX64, value);
    return text;
}

bool ParseCNumber(const std::string& text, uint64_t& value) {
    size_t i = 0;
    unsigned base = 10;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        i = 1;
    }
    if (i >= text.size()) {  // "" or a bare "0x"
        return false;
    }
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned digit;
        if (std::isdigit(c)) {
            digit = c - '0';
        } else if (std::isxdigit(c)) {
            digit = static_cast<unsigned>(std::tolower(c) - 'a' + 10);
        } else {
            return false;
        }
        if (digit >= base) {
            return false;
        }
        if (v > (UINT64_MAX - digit) / base) {
            return false;
        }
        v = v * base + digit;
    }
    value = v;
    return true;
}

void Node::Fail(const std::string& problem) const {
    throw PathError(path_.empty() ? "/" : path_, problem);
}

void Node::ExpectObject(std::initializer_list<const char*> allowed) const {
    if (!value_->is_object()) {
        Fail("expected an object, got " + TypeName(*value_));
    }
    for (const auto& item : value_->items()) {
        bool known = false;
        for (const char* a : allowed) {
            known = known || item.key() == a;
        }
        if (!known) {
            throw PathError(path_ + "/" + Escape(item.key()), "unknown key \"" + item.key() + "\"");
        }
    }
}

bool Node::Has(const char* key) const {
    return value_->is_object() && value_->contains(key);
}

Node Node::operator[](const char* key) const {
    if (!Has(key)) {
        Fail(std::string("the key \"") + key + "\" is missing");
    }
    return Node((*value_)[key], path_ + "/" + Escape(key));
}

std::vector<Node> Node::Elements() const {
    if (!value_->is_array()) {
        Fail("expected an array, got " + TypeName(*value_));
    }
    std::vector<Node> out;
    for (size_t i = 0; i < value_->size(); ++i) {
        out.emplace_back((*value_)[i], path_ + "/" + std::to_string(i));
    }
    return out;
}

namespace {
std::string Shown(uint64_t v, uint64_t max) {
    return max > 255 ? HexNumber(v) : std::to_string(v);
}
}  // namespace

uint64_t Node::Number(uint64_t min, uint64_t max) const {
    uint64_t v = 0;
    const Json& j = *value_;
    std::string range = " is out of range (" + Shown(min, max) + " to " + Shown(max, max) + ")";
    if (j.is_number_unsigned()) {
        v = j.get<uint64_t>();
    } else if (j.is_number_integer()) {
        // Only a number written with a minus is held signed: -0 is negative too.
        const int64_t negative = j.get<int64_t>();
        Fail((negative == 0 ? std::string("-0") : std::to_string(negative)) + range);
    } else if (j.is_number_float()) {
        Fail("expected an integer, got " + j.dump());
    } else if (j.is_string()) {
        if (!ParseCNumber(j.get<std::string>(), v)) {
            Fail("\"" + j.get<std::string>() + "\" is not a number");
        }
    } else {
        Fail("expected a number, got " + TypeName(j));
    }
    if (v < min || v > max) {
        Fail(Shown(v, max) + range);
    }
    return v;
}

bool Node::Bool() const {
    if (!value_->is_boolean()) {
        Fail("expected true or false, got " + TypeName(*value_));
    }
    return value_->get<bool>();
}

const std::string& Node::String() const {
    if (!value_->is_string()) {
        Fail("expected a string, got " + TypeName(*value_));
    }
    return value_->get_ref<const std::string&>();
}

std::vector<uint8_t> Node::Hex(size_t exact, size_t maxBytes) const {
    const std::string& text = String();
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            // Spaces stand between whole bytes only.
            if (digits.size() % 2 != 0) {
                Fail("not hex: a space splits a byte at character " + std::to_string(i + 1));
            }
            continue;
        }
        if (!std::isxdigit(c)) {
            Fail("not hex: '" + std::string(1, text[i]) + "' at character " +
                 std::to_string(i + 1));
        }
        digits += static_cast<char>(c);
    }
    if (digits.size() % 2 != 0) {
        Fail("not hex: an odd number of digits (" + std::to_string(digits.size()) + ")");
    }
    size_t bytes = digits.size() / 2;
    if (exact != 0 && bytes != exact) {
        Fail("expected " + std::to_string(exact * 2) + " hex digits, got " +
             std::to_string(digits.size()));
    }
    if (bytes > maxBytes) {
        Fail("longer than " + std::to_string(maxBytes) + " bytes (" + std::to_string(bytes) + ")");
    }
    std::vector<uint8_t> out;
    for (size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::vector<uint8_t> Node::Bytes(size_t maxBytes) const {
    if (value_->is_string()) {
        return Hex(0, maxBytes);
    }
    std::vector<uint8_t> out;
    for (const Node& e : Elements()) {
        out.push_back(static_cast<uint8_t>(e.Number(0, 255)));
    }
    if (out.size() > maxBytes) {
        Fail("longer than " + std::to_string(maxBytes) + " bytes (" + std::to_string(out.size()) +
             ")");
    }
    return out;
}

}  // namespace description::input
