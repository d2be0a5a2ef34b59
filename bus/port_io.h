// The nine routines this library registers with the hardware layer.
#pragma once

#include <stdint.h>

#include "hw/services.h"

namespace bus {

uint8_t PortReadUchar(uint32_t port);
uint32_t PortWriteUchar(uint32_t port, uint32_t value);
uint16_t PortReadUshort(uint32_t port);
uint32_t PortWriteUshort(uint32_t port, uint32_t value);
uint32_t PortReadUlong(uint32_t port);
uint32_t PortWriteUlong(uint32_t port, uint32_t value);
uintptr_t NullService6(hw::TimerCallback callback, void* context, void* adapter, uint32_t interval,
                       uint32_t reserved0, uint32_t reserved1);
uint32_t NullService2(void* adapter, uintptr_t timer);
uint32_t NullService1(uint32_t count);

}  // namespace bus
