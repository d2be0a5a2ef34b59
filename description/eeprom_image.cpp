#include "description/eeprom_image.h"

#include <algorithm>
#include <cstdio>

namespace description::eeprom {

using input::Node;

uint16_t CheckValueStep(uint16_t value, uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
        unsigned in = (byte >> bit) & 1u;
        unsigned feedback = in ^ ((value >> 6) & 1u) ^ ((value >> 8) & 1u) ^ ((value >> 11) & 1u) ^
                            ((value >> 15) & 1u);
        value = static_cast<uint16_t>((value << 1) | feedback);
    }
    return value;
}

uint16_t CheckValue(const uint8_t* bytes, size_t count) {
    uint16_t value = 1;
    for (size_t i = 0; i < count; ++i) {
        value = CheckValueStep(value, bytes[i]);
    }
    return value;
}

uint8_t ReverseBits(uint8_t byte) {
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i) {
        out = static_cast<uint8_t>(out | (((byte >> i) & 1u) << (7 - i)));
    }
    return out;
}

std::string HexBytes(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

std::vector<uint8_t> SmallItem(uint8_t type, uint8_t length, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(1 + data.size());
    out[0] = static_cast<uint8_t>((type & 0x0F) << 3 | (length & 0x07));
    std::copy(data.begin(), data.end(), out.begin() + 1);
    return out;
}

std::vector<uint8_t> LargeItem(uint8_t name, uint16_t length, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(3 + data.size());
    out[0] = static_cast<uint8_t>(0x80 | name);
    out[1] = static_cast<uint8_t>(length);
    out[2] = static_cast<uint8_t>(length >> 8);
    std::copy(data.begin(), data.end(), out.begin() + 3);
    return out;
}

std::vector<uint8_t> NodeAddressItem(const uint8_t* address, bool reversed,
                                     std::optional<uint16_t> check) {
    std::vector<uint8_t> data(address, address + 6);
    if (reversed) {
        std::transform(data.begin(), data.end(), data.begin(), ReverseBits);
    }
    uint16_t value = check.value_or(CheckValue(data.data(), data.size()));
    data.push_back(static_cast<uint8_t>(value));
    data.push_back(static_cast<uint8_t>(value >> 8));
    return LargeItem(reversed ? kReversedAddressName : kPlainAddressName, 8, data);
}

Image FromHex(const Node& hex) {
    Image image;
    image.fill(0xFF);
    std::vector<uint8_t> bytes = hex.Hex(0, kSize);
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

Image FromDescription(const Node& value) {
    if (value.IsString()) {
        return FromHex(value);
    }
    if (!value.IsObject()) {
        value.Fail("expected a hex string, {\"items\": [...]} or null");
    }
    return Build(value);
}

}  // namespace description::eeprom
