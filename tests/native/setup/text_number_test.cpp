// The library's own text routines and its text-to-number conversion, case by case: the
// setup script hands every number over as text, and every list the library returns is
// built in a fixed buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "setup/number.h"
#include "setup/text.h"

namespace {

struct NumberCase {
    const char* text;
    int32_t value;
};

// atol semantics: leading blanks are every isspace character, an optional sign, digits up
// to the first non-digit, no digits give 0; beyond the 32-bit range the value saturates.
constexpr NumberCase kNumberCases[] = {
    {"", 0},
    {"abc", 0},
    {"-", 0},
    {"+", 0},
    {" ", 0},
    {"0", 0},
    {"7", 7},
    {"9", 9},
    {"19", 19},
    {"90", 90},
    {"+5", 5},
    {"-5", -5},
    {"-0", 0},
    {"--5", 0},
    {"+-5", 0},
    {"- 5", 0},
    {"40abc", 40},
    {"4864 h", 4864},
    {"12-3", 12},
    {"0x1F", 0},
    {"007", 7},
    {" 1", 1},
    {"\t2", 2},
    {"\n3", 3},
    {"\v4", 4},
    {"\f5", 5},
    {"\r6", 6},
    {" \t\n\v\f\r-8", -8},
    {"\x1F"
     "9",
     0},  // a control character that is not a blank
    {"2147483646", 2147483646},
    {"2147483647", 2147483647},
    {"2147483648", 2147483647},
    {"+2147483647", 2147483647},
    {"99999999999999999999", 2147483647},
    {"-2147483647", -2147483647},
    {"-2147483648", INT32_MIN},
    {"-2147483649", INT32_MIN},
    {"-99999999999999999999", INT32_MIN},
    {"2147483640", 2147483640},
    {"2147483639", 2147483639},
    {"214748364", 214748364},
    {"21474836470", 2147483647},
};

TEST(TextToNumber, AtolCasesAndBothBoundsAtAndPastTheLimit) {
    for (const NumberCase& c : kNumberCases) {
        EXPECT_EQ(setup::TextToNumber(c.text), c.value) << "text \"" << c.text << "\"";
    }
}

// A sentinel after the size handed over shows every byte written past it.
constexpr char kSentinel = '#';
constexpr uint32_t kSpare = 8;

struct AppendCase {
    const char* what;
    const char* before;
    uint32_t size;
    const char* text;
    bool appended;
    const char* after;
};

constexpr AppendCase kAppendCases[] = {
    {"empty text to empty buffer", "", 1, "", true, ""},
    {"empty text to a full buffer", "abc", 4, "", true, "abc"},
    {"fits with room to spare", "ab", 8, "cd", true, "abcd"},
    {"fits exactly, terminator in the last byte", "ab", 5, "cd", true, "abcd"},
    {"into an empty buffer, exactly", "", 3, "xy", true, "xy"},
    {"one character over", "ab", 4, "cd", false, "ab"},
    {"one character over an empty buffer", "", 2, "xy", false, ""},
    {"no room for anything but the terminator", "abc", 4, "d", false, "abc"},
    {"content already longer than the size", "abcd", 3, "", false, "abcd"},
    {"content exactly the size, no room for its terminator", "abc", 3, "", false, "abc"},
};

TEST(TextAppend, ExactFitOneOverAndEmpty) {
    for (const AppendCase& c : kAppendCases) {
        char buffer[64];
        std::memset(buffer, kSentinel, sizeof buffer);
        std::memcpy(buffer, c.before, std::strlen(c.before) + 1);
        const uint32_t contentEnd = static_cast<uint32_t>(std::strlen(c.before)) + 1;
        const uint32_t limit = c.size > contentEnd ? c.size : contentEnd;
        EXPECT_EQ(setup::TextAppend(buffer, c.size, c.text), c.appended) << c.what;
        EXPECT_STREQ(buffer, c.after) << c.what;
        for (uint32_t i = limit; i < limit + kSpare; ++i) {
            EXPECT_EQ(buffer[i], kSentinel) << c.what << ": byte " << i << " written";
        }
        if (c.appended) {
            // The terminator comes from the text itself, so it lands even over old bytes.
            EXPECT_EQ(buffer[std::strlen(c.after)], '\0') << c.what;
        }
    }
}

TEST(TextAppend, TerminatesOverWhatWasInTheBufferBefore) {
    char buffer[16];
    std::memset(buffer, 'z', sizeof buffer);
    buffer[0] = '\0';
    ASSERT_TRUE(setup::TextAppend(buffer, sizeof buffer, "abc"));
    EXPECT_STREQ(buffer, "abc");
}

struct CopyCase {
    const char* what;
    uint32_t size;
    const char* text;
    uint32_t length;
    const char* after;
};

constexpr CopyCase kCopyCases[] = {
    {"fits with room", 8, "abc", 3, "abc"}, {"fits exactly", 4, "abc", 3, "abc"},
    {"one over: cut", 3, "abc", 2, "ab"},   {"only the terminator", 1, "abc", 0, ""},
    {"empty text", 4, "", 0, ""},
};

TEST(TextCopy, CutsToSizeAndNeverWritesPastIt) {
    for (const CopyCase& c : kCopyCases) {
        char buffer[32];
        std::memset(buffer, kSentinel, sizeof buffer);
        EXPECT_EQ(setup::TextCopy(buffer, c.size, c.text), c.length) << c.what;
        EXPECT_STREQ(buffer, c.after) << c.what;
        for (uint32_t i = c.size; i < c.size + kSpare; ++i) {
            EXPECT_EQ(buffer[i], kSentinel) << c.what << ": byte " << i << " written";
        }
    }
    char untouched = kSentinel;
    EXPECT_EQ(setup::TextCopy(&untouched, 0, "abc"), 0u);
    EXPECT_EQ(untouched, kSentinel);
}

}  // namespace
