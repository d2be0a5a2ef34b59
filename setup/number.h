// Decimal text to number, as setup scripts hand numbers over.
#pragma once

#include <stdint.h>

namespace setup {

// Leading blanks, an optional sign, then digits up to the first non-digit; no digits give
// 0.  A value beyond the signed 32-bit range saturates at its end of the range.
int32_t TextToNumber(const char* text);

}  // namespace setup
