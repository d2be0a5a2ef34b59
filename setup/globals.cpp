#include "setup/globals.h"

namespace setup {

uint32_t HwReady;
char ResultText[kResultTextSize];

}  // namespace setup
