// The three services of the hardware layer's table that this library leaves empty.
#pragma once

#include <stdint.h>

#include "hw/services.h"

namespace setup {

// No timer is ever started (the handle 0 says so), there is nothing to cancel, and a
// delay returns at once.  Every one answers 0.
uintptr_t NullStartTimer(hw::TimerCallback callback, void* context, void* adapter,
                         uint32_t interval, uint32_t reserved0, uint32_t reserved1);
uint32_t NullCancelTimer(void* adapter, uintptr_t timer);
uint32_t NullDelay(uint32_t count);

}  // namespace setup
