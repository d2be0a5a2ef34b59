// Bounded text handling for the library's fixed buffers, every result terminated, and the
// zero fill of its blocks: the library's own routines, not the C library's.
#pragma once

#include <stdint.h>

namespace setup {

uint32_t TextLength(const char* text);

// Makes text the whole content of buffer, cut to size - 1 characters; returns the length
// written.
uint32_t TextCopy(char* buffer, uint32_t size, const char* text);

// Appends text to the terminated content of buffer only if all of it fits; returns whether
// it was appended.
bool TextAppend(char* buffer, uint32_t size, const char* text);

// Sets size bytes from block on to zero.
void ZeroFill(void* block, uint32_t size);

}  // namespace setup
