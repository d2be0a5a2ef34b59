#include "setup/number.h"

namespace setup {

namespace {

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

int32_t TextToNumber(const char* text) {
    while (IsBlank(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // A negative value reaches one further than a positive one.
    const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    uint32_t magnitude = 0;
    for (; IsDigit(*text); ++text) {
        const uint32_t digit = static_cast<uint32_t>(*text - '0');
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    if (negative) {
        return static_cast<int32_t>(0u - magnitude);
    }
    return static_cast<int32_t>(magnitude);
}

}  // namespace setup
