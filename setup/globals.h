// The library's process-wide state; every item is zero when the library is loaded.
#pragma once

#include <stdint.h>

#include "platform/seam.h"

namespace setup {

constexpr uint32_t kBusTypeEisa = 2;
constexpr uint32_t kBusTypePci = 5;

// Interface type and bus number of the adapter the hardware layer is about to drive.
extern uint32_t CurrentBusType;
extern uint32_t CurrentBusNumber;

// 1 when the hardware layer accepted the service table at attach.
extern uint32_t HwReady;

// The detection device: 0 not open, the invalid-handle value after a failed open,
// otherwise the open handle.
extern plat::Handle DetectionDevice;

constexpr uint32_t kResultTextSize = 1024;
extern char ResultText[kResultTextSize];

}  // namespace setup
