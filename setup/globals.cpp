#include "setup/globals.h"

namespace setup {

uint32_t CurrentBusType;
uint32_t CurrentBusNumber;
uint32_t HwReady;
plat::Handle DetectionDevice;
char ResultText[kResultTextSize];

}  // namespace setup
