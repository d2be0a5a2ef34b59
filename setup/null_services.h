// The three services of the hardware layer's table that this library leaves empty.
#pragma once

#include <stdint.h>

#include "hw/services.h"

namespace setup {

// Named by their argument counts.  Slot 7 would start a timer: none is ever started (the
// handle 0 says so).  Slot 8 would cancel one: there is nothing to cancel.  Slot 9 would
// delay: it returns at once.  Every one answers 0.
uintptr_t NullService6(hw::TimerCallback callback, void* context, void* adapter, uint32_t interval,
                       uint32_t reserved0, uint32_t reserved1);
uint32_t NullService2(void* adapter, uintptr_t timer);
uint32_t NullService1(uint32_t count);

}  // namespace setup
