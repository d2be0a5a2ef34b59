#include "setup/text.h"

// The library brings its own text routines; keep the compiler from turning the loop back
// into a call of the C library's.
#if defined(__GNUC__) && !defined(__clang__)
#define VM3_OWN_LOOP __attribute__((optimize("no-tree-loop-distribute-patterns")))
#else
#define VM3_OWN_LOOP
#endif

namespace setup {

VM3_OWN_LOOP uint32_t TextLength(const char* text) {
    uint32_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

uint32_t TextCopy(char* buffer, uint32_t size, const char* text) {
    if (size == 0) {
        return 0;
    }
    uint32_t length = 0;
    while (length + 1 < size && text[length] != '\0') {
        buffer[length] = text[length];
        ++length;
    }
    buffer[length] = '\0';
    return length;
}

VM3_OWN_LOOP void ZeroFill(void* block, uint32_t size) {
    uint8_t* bytes = static_cast<uint8_t*>(block);
    for (uint32_t i = 0; i < size; ++i) {
        bytes[i] = 0;
    }
}

bool TextAppend(char* buffer, uint32_t size, const char* text) {
    const uint32_t used = TextLength(buffer);
    const uint32_t added = TextLength(text);
    if (used >= size || added >= size - used) {
        return false;
    }
    for (uint32_t i = 0; i <= added; ++i) {
        buffer[used + i] = text[i];
    }
    return true;
}

}  // namespace setup
