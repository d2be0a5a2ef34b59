// The hardware layer's nine services over a guarded machine: port accesses on bus 0 of
// the given interface type, as the library's port routines make them; timers are a broken
// invariant (no operation of AdapterInit starts one) and delays do nothing.
#pragma once

#include <cstdint>

#include "fuzz/harness.h"
#include "hw/services.h"

namespace fuzz {

// The routines reach `guard` until the next call; null unbinds them.
hw::HwServices PortServices(Guard* guard, uint32_t interfaceType);

}  // namespace fuzz
