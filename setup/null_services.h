// The three services of the hardware layer's table that this library leaves empty: slots
// 7 to 9, the timer and delay services.  Their names give their argument counts; every one
// answers 0.  Everything that registers the layer's services with a machine behind it (the
// library's process attach, host/hw_binding.h) puts these same routines in those slots.
#pragma once

#include <stdint.h>

#include "hw/services.h"

namespace setup {

// Slot 7, the timer start that starts none: the handle 0 says that no timer was started.
uintptr_t NullService6(hw::TimerCallback callback, void* context, void* adapter, uint32_t interval,
                       uint32_t reserved0, uint32_t reserved1);
// Slot 8, the timer cancel with nothing to cancel.
uint32_t NullService2(void* adapter, uintptr_t timer);
// Slot 9, the delay that returns at once.
uint32_t NullService1(uint32_t count);

}  // namespace setup
