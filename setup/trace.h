// A trace line: formatted into a buffer of the caller's stack and handed to the seam, which
// drops it in the Windows build.
#pragma once

namespace setup {

void TraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace setup
