// The nine host services through which the hardware layer reaches the machine.
#pragma once

#include <stdint.h>

#include "hw/status.h"

namespace hw {

using TimerCallback = void (*)(void* context);

struct HwServices {
    uint8_t (*ReadPortUchar)(uint32_t port);
    uint32_t (*WritePortUchar)(uint32_t port, uint32_t value);
    uint16_t (*ReadPortUshort)(uint32_t port);
    uint32_t (*WritePortUshort)(uint32_t port, uint32_t value);
    uint32_t (*ReadPortUlong)(uint32_t port);
    uint32_t (*WritePortUlong)(uint32_t port, uint32_t value);
    // Start a timer: callback, context, host adapter handle, interval, then 0 and 1.
    // The result is the timer handle; 0 means that no timer was started.
    uintptr_t (*StartTimer)(TimerCallback callback, void* context, void* adapter, uint32_t interval,
                            uint32_t reserved0, uint32_t reserved1);
    uint32_t (*CancelTimer)(void* adapter, uintptr_t timer);
    uint32_t (*Delay)(uint32_t count);
};
static_assert(sizeof(HwServices) == 9 * sizeof(void*), "nine routine slots, no padding");

struct LayerId {
    uint16_t First;
    uint16_t Second;
};
static_assert(sizeof(LayerId) == 4, "two 16-bit fields");

// Copies the nine routines; a null table returns kMissingArgument and changes nothing.
Status HwRegister(const HwServices* services, LayerId* layerId);

// The layer's own copy of the registered routines.
extern HwServices Services;

}  // namespace hw
