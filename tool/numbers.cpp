#include "tool/numbers.h"

#include "tool/errors.h"

namespace tool {

uint32_t ParseNumber(const std::string& text, const std::string& what) {
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    size_t i = hex ? 2 : 0;
    uint64_t value = 0;
    bool ok = i < text.size();
    for (; ok && i < text.size(); ++i) {
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            ok = false;
            break;
        }
        value = value * (hex ? 16 : 10) + digit;
        ok = value <= 0xFFFFFFFFu;
    }
    if (!ok) {
        throw BadInput(what + ": \"" + text + "\" is not a 32-bit number (decimal or 0x-hex)");
    }
    return static_cast<uint32_t>(value);
}

std::optional<uint32_t> TextNumber(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != text.npos ||
        std::stoull(text) > 0xFFFFFFFF) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(std::stoull(text));
}

std::optional<uint32_t> SignedTextNumber(const std::string& text) {
    if (text.empty() || text[0] != '-') {
        return TextNumber(text);
    }
    std::optional<uint32_t> magnitude = TextNumber(text.substr(1));
    if (!magnitude || *magnitude > 0x80000000u) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(0u - *magnitude);
}

}  // namespace tool
