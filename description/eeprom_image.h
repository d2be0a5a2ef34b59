// Adapter EEPROM images: building the 256 bytes from a structured description of their
// tagged items, and reading an image back as its item lists, checksum, node-address
// copies and configuration item.
//
// Items use the Plug and Play ISA tag encoding: a small item is one tag byte (bit 7 clear,
// type in bits 3-6, data length in bits 0-2) and its data; a large item is a tag byte
// (bit 7 set, name in bits 0-6), a 16-bit data length low byte first, and its data.  List 1
// starts at offset 0, list 2 at the data of list 1's first configuration area (large item
// 0x51), list 3 at 0x80; each runs until a small end tag (type 15).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "description/json_input.h"

namespace description::eeprom {

constexpr size_t kSize = 256;
using Image = std::array<uint8_t, kSize>;
using Address = std::array<uint8_t, 6>;

constexpr uint8_t kConfigAreaName = 0x51;
constexpr uint8_t kPlainAddressName = 2;
constexpr uint8_t kReversedAddressName = 3;
constexpr uint8_t kConfigType = 10;
constexpr uint8_t kChecksumType = 13;
constexpr uint8_t kEndType = 15;
constexpr size_t kList3Start = 0x80;

// The check value: a 16-bit shift register started at 1, fed each byte most significant
// bit first; feedback = incoming bit ^ bits 6, 8, 11 and 15, shifted in at bit 0.
uint16_t CheckValueStep(uint16_t value, uint8_t byte);
uint16_t CheckValue(const uint8_t* bytes, size_t count);
uint8_t ReverseBits(uint8_t byte);

// The bytes of one item.  A small item's tag states length (0-7) whatever data holds, a
// large item's header length (0-0xFFFF); the data follows as given.  A node-address copy
// is large item 2 (or 3, each byte bit-reversed), length 8: the six bytes as stored and
// the check value over them, or check where one is given.
std::vector<uint8_t> SmallItem(uint8_t type, uint8_t length, const std::vector<uint8_t>& data);
std::vector<uint8_t> LargeItem(uint8_t name, uint16_t length, const std::vector<uint8_t>& data);
std::vector<uint8_t> NodeAddressItem(const uint8_t* address, bool reversed,
                                     std::optional<uint16_t> check = std::nullopt);

// The image described by a "HEX" string (at most 256 bytes; the rest 0xFF) or by the
// structured form {"items": [...]} (see docs/machine-files.md).  Throws input::PathError.
Image FromHex(const input::Node& hex);
Image Build(const input::Node& form);
// Either of the two, as an "eeprom" value of a machine file gives it.
Image FromDescription(const input::Node& value);

// --- Reading an image back ---

struct Item {
    size_t offset = 0;  // of the tag
    uint8_t tag = 0;
    bool large = false;
    uint8_t kind = 0;           // large: name (bits 0-6); small: type (bits 3-6)
    uint32_t length = 0;        // data length as the item states it
    std::vector<uint8_t> data;  // the data bytes that lie inside the image
    bool truncated = false;     // the item runs past the end of the image
};

enum class ListEnd {
    EndTag,   // an end tag at endOffset
    PastEnd,  // the walk left the image (endOffset: where the next tag would have been)
    Absent,   // list 2 only: list 1 has no configuration area
};

struct ItemList {
    int number = 0;
    size_t start = 0;
    std::vector<Item> items;  // the end tag not included
    ListEnd end = ListEnd::PastEnd;
    size_t endOffset = 0;
};

enum class ChecksumVerdict {
    Ok,
    Mismatch,
    NoConfigArea,    // list 1 has no configuration area
    NoChecksumItem,  // list 2 has no checksum item
    Unreadable,      // the checksum item runs past the end of the image
};

struct Checksum {
    ChecksumVerdict verdict = ChecksumVerdict::NoConfigArea;
    size_t from = 0, through = 0;  // the bytes the check value covers, both included
    uint16_t stored = 0, computed = 0;
    unsigned missing = 0;  // stored bytes the item lacks (fewer than two data bytes): read as 0
};

enum class CopyVerdict {
    Good,        // check value correct: a candidate
    BadCheck,    // check value wrong: skipped
    Unreadable,  // runs past the end of the image: ends the collection of its name
};

struct AddressCopy {
    size_t offset = 0;
    uint8_t name = 0;  // 2 plain, 3 bit-reversed
    Address stored{};  // the six bytes as they stand in the image
    uint16_t storedCheck = 0, computedCheck = 0;
    unsigned missing = 0;  // of the 8 record bytes, those the item lacks: read as 0
    CopyVerdict verdict = CopyVerdict::Good;
    Address address{};   // the node address this copy stands for (name 3: reversed back)
    int candidate = -1;  // index in the candidate list, or -1
    unsigned votes = 0;  // equal candidates at or after this one (itself included)
};

struct Inspection {
    ItemList lists[3];
    Checksum checksum;
    std::vector<AddressCopy> copies;  // in collection order: name 2 first, then name 3
    std::optional<Address> nodeAddress;
    int winner = -1;  // index into copies
    std::optional<Item> config;
};

Inspection Inspect(const Image& image);

const char* ChecksumVerdictText(ChecksumVerdict verdict);
const char* CopyVerdictText(CopyVerdict verdict);
// "2 bytes missing, read as 0": a record its item is too short to hold, read on into the
// zeros the adapter's item buffer starts with (missing: at least 1).
std::string MissingBytesText(unsigned missing);
std::string HexBytes(const uint8_t* bytes, size_t count);  // lower-case, no spaces

}  // namespace description::eeprom
