// Numbers as the user writes them on the command line, and as the library writes them
// into the texts it hands back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tool {

// A number of the command line: decimal or 0x-hex, 32 bits.  Throws BadInput naming what.
uint32_t ParseNumber(const std::string& text, const std::string& what);

// A number as the library writes it into a text: decimal digits only, at most 32 bits;
// nullopt for anything else.
std::optional<uint32_t> TextNumber(const std::string& text);
// A number as the library's %d writes it into a list: decimal digits with an optional
// minus sign, within 32 bits; the 32-bit pattern it stands for (-16: 0xFFFFFFF0).
std::optional<uint32_t> SignedTextNumber(const std::string& text);

}  // namespace tool
