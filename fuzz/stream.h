// A fuzz input read as a stream of small fields, and the same fields written back: a seed
// is a machine of the test scenarios written with Writer, and every input libFuzzer makes
// from it reads back through Reader into a machine the loader would accept.  The codec
// (codec.h) describes each structure once, for both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Bytes a field of the range [0, span] takes: as few as hold span.
constexpr unsigned FieldBytes(uint64_t span) {
    unsigned n = 1;
    while (n < 8 && (span >> (8 * n)) != 0) {
        ++n;
    }
    return n;
}

class Reader {
  public:
    static constexpr bool kReading = true;

    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Past the end of the input every byte reads 0, which every field takes as its
    // ordinary value, so a short input is a plain machine rather than no machine.
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

    // A number in [lo, hi], little-endian in as many bytes as the range needs, folded
    // into the range.
    template <typename T>
    void Number(T& value, uint64_t lo, uint64_t hi) {
        const uint64_t span = hi - lo;
        uint64_t raw = 0;
        for (unsigned i = 0; i < FieldBytes(span); ++i) {
            raw |= static_cast<uint64_t>(Byte()) << (8 * i);
        }
        value = static_cast<T>(lo + (span == UINT64_MAX ? raw : raw % (span + 1)));
    }
    void Flag(bool& value) { value = (Byte() & 1) != 0; }
    void Count(size_t& count, size_t most) { Number(count, 0, most); }
    void Bytes(uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            bytes[i] = Byte();
        }
    }
    void Text(std::string& text, size_t most) {
        size_t length = 0;
        Count(length, most);
        text.clear();
        for (size_t i = 0; i < length; ++i) {
            text.push_back(static_cast<char>(Byte()));
        }
    }

    bool exhausted() const { return at_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class Writer {
  public:
    static constexpr bool kReading = false;

    template <typename T>
    void Number(T& value, uint64_t lo, uint64_t hi) {
        const uint64_t v = static_cast<uint64_t>(value);
        // A value outside the range (a scenario using what the codec folds away) is
        // written as the nearest one it can hold.
        const uint64_t raw = v < lo ? 0 : (v > hi ? hi - lo : v - lo);
        for (unsigned i = 0; i < FieldBytes(hi - lo); ++i) {
            bytes_.push_back(static_cast<uint8_t>(raw >> (8 * i)));
        }
    }
    void Flag(bool& value) { bytes_.push_back(value ? 1 : 0); }
    void Count(size_t& count, size_t most) {
        size_t n = count < most ? count : most;
        Number(n, 0, most);
    }
    void Bytes(uint8_t* bytes, size_t count) { bytes_.insert(bytes_.end(), bytes, bytes + count); }
    void Text(std::string& text, size_t most) {
        size_t length = text.size() < most ? text.size() : most;
        Count(length, most);
        bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<long>(length));
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

}  // namespace fuzz
