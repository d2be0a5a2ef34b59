// The setup side's process-wide state; every item is zero when the library is loaded.  The
// bus the port routines go to and the detection device belong to bus/ (bus/port_io.h,
// bus/pci_config.h).
#pragma once

#include <stdint.h>

namespace setup {

// 1 when the hardware layer accepted the service table at attach.
extern uint32_t HwReady;

constexpr uint32_t kResultTextSize = 1024;
extern char ResultText[kResultTextSize];

}  // namespace setup
