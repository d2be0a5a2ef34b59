// Port access for the hardware layer through the detection framework, always on the bus of
// the adapter being driven.
#pragma once

#include <stdint.h>

namespace bus {

// Interface types of the operating system, as the framework takes them.
constexpr uint32_t kBusTypeEisa = 2;
constexpr uint32_t kBusTypePci = 5;

// Interface type and bus number of the adapter the hardware layer is about to drive; every
// port routine passes them to the framework.  Zero when the library is loaded.
extern uint32_t CurrentBusType;
extern uint32_t CurrentBusNumber;

// Routes every later port access to this bus.
void SelectBus(uint32_t busType, uint32_t busNumber);

// The six port routines the library registers with the hardware layer.
uint8_t PortReadUchar(uint32_t port);
uint32_t PortWriteUchar(uint32_t port, uint32_t value);
uint16_t PortReadUshort(uint32_t port);
uint32_t PortWriteUshort(uint32_t port, uint32_t value);
uint32_t PortReadUlong(uint32_t port);
uint32_t PortWriteUlong(uint32_t port, uint32_t value);

}  // namespace bus
