#include "setup/trace.h"

#include <stdarg.h>

#include "platform/seam.h"

namespace setup {

void TraceLine(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    plat::FormatTextV(line, sizeof line, format, args);
    va_end(args);
    plat::Trace(line);
}

}  // namespace setup
