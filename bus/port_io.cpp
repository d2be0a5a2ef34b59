// Port access for the hardware layer, always on the bus of the adapter being driven.
#include "bus/port_io.h"

#include "platform/seam.h"
#include "setup/globals.h"

namespace bus {

using setup::CurrentBusNumber;
using setup::CurrentBusType;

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

// No timer is ever started, there is nothing to cancel, and a delay returns at once.
uintptr_t NullService6(hw::TimerCallback, void*, void*, uint32_t, uint32_t, uint32_t) {
    return 0;
}
uint32_t NullService2(void*, uintptr_t) {
    return 0;
}
uint32_t NullService1(uint32_t) {
    return 0;
}

}  // namespace bus
