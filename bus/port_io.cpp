// The port routines: each one call of the framework routine of its width.
#include "bus/port_io.h"

#include "platform/seam.h"

namespace bus {

uint32_t CurrentBusType;
uint32_t CurrentBusNumber;

void SelectBus(uint32_t busType, uint32_t busNumber) {
    CurrentBusNumber = busNumber;
    CurrentBusType = busType;
}

// A failed framework read leaves the local as it was: a fixed all-ones answer.
uint8_t PortReadUchar(uint32_t port) {
    uint8_t value = 0xFF;
    DetectReadPortUchar(CurrentBusType, CurrentBusNumber, port, &value);
    return value;
}

uint32_t PortWriteUchar(uint32_t port, uint32_t value) {
    return DetectWritePortUchar(CurrentBusType, CurrentBusNumber, port,
                                static_cast<uint8_t>(value));
}

uint16_t PortReadUshort(uint32_t port) {
    uint16_t value = 0xFFFF;
    DetectReadPortUshort(CurrentBusType, CurrentBusNumber, port, &value);
    return value;
}

uint32_t PortWriteUshort(uint32_t port, uint32_t value) {
    return DetectWritePortUshort(CurrentBusType, CurrentBusNumber, port,
                                 static_cast<uint16_t>(value));
}

uint32_t PortReadUlong(uint32_t port) {
    uint32_t value = 0xFFFFFFFF;
    DetectReadPortUlong(CurrentBusType, CurrentBusNumber, port, &value);
    return value;
}

uint32_t PortWriteUlong(uint32_t port, uint32_t value) {
    return DetectWritePortUlong(CurrentBusType, CurrentBusNumber, port, value);
}

}  // namespace bus
