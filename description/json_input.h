// Reading hand-written JSON descriptions (machine files, EEPROM forms) strictly: every value
// is checked where it stands, and a problem is reported with its JSON path.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace description::input {

using Json = nlohmann::json;

// Text shown on one line: control characters (a key or value may hold a newline) as \xHH.
std::string Printable(const std::string& text);

// A problem in a description: the JSON path ("/pci/0/bars/1/size", "/" for the whole
// document) and what is wrong there, both printable on one line.
class PathError : public std::runtime_error {
  public:
    PathError(const std::string& path, const std::string& problem)
        : std::runtime_error(Printable(problem)), path_(Printable(path)) {}
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The most a machine file or a description may hold: far more than any real one, and little
// enough to read into memory.
constexpr size_t kMaxInputBytes = 16u << 20;

// Reads a whole file ("-": standard input), never more than limit bytes: a longer file is
// refused after limit + 1 bytes.  On failure error says "PATH: cannot be opened/read: why"
// or "PATH: larger than LIMIT bytes".
bool ReadTextFile(const std::string& path, std::string& text, std::string& error,
                  size_t limit = kMaxInputBytes);

// Parses JSON text.  A syntax error or a key given twice in one object is a PathError.
Json Parse(const std::string& text);

// One value of a description and where it stands.
class Node {
  public:
    Node(const Json& value, std::string path) : value_(&value), path_(std::move(path)) {}

    const Json& json() const { return *value_; }
    const std::string& path() const { return path_; }
    [[noreturn]] void Fail(const std::string& problem) const;

    bool IsNull() const { return value_->is_null(); }
    bool IsString() const { return value_->is_string(); }
    bool IsObject() const { return value_->is_object(); }

    // An object whose keys are all among allowed.
    void ExpectObject(std::initializer_list<const char*> allowed) const;
    bool Has(const char* key) const;
    Node operator[](const char* key) const;  // the key must be present
    // An array; its elements in order.
    std::vector<Node> Elements() const;

    // A JSON integer or a string in C notation ("0x1E5A", "4096", "017"), within [min, max].
    uint64_t Number(uint64_t min, uint64_t max) const;
    bool Bool() const;
    const std::string& String() const;
    // Hex digits, two per byte; spaces between bytes are allowed.  exact: the byte count
    // the text must give (0: any count up to maxBytes).
    std::vector<uint8_t> Hex(size_t exact, size_t maxBytes) const;
    // A list of bytes: an array of numbers 0-255 or a hex string.
    std::vector<uint8_t> Bytes(size_t maxBytes) const;

  private:
    const Json* value_;
    std::string path_;
};

// Number text in C notation, the whole text consumed; false if it is not one.
bool ParseCNumber(const std::string& text, uint64_t& value);

// "0x1E5A" for error messages.
std::string HexNumber(uint64_t value);

}  // namespace description::input
