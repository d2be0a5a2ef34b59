#include "fuzz/port_services.h"

namespace fuzz {

namespace {

Guard* bound = nullptr;
uint32_t boundInterface = 5;

uint32_t Read(uint32_t port, unsigned width) {
    uint32_t value = 0;
    bound->ReadPort(boundInterface, 0, port, width, &value);
    return value;
}
uint32_t Write(uint32_t port, unsigned width, uint32_t value) {
    return bound->WritePort(boundInterface, 0, port, width, value);
}
uint8_t ReadUchar(uint32_t port) {
    return static_cast<uint8_t>(Read(port, 1));
}
uint16_t ReadUshort(uint32_t port) {
    return static_cast<uint16_t>(Read(port, 2));
}
uint32_t ReadUlong(uint32_t port) {
    return Read(port, 4);
}
uint32_t WriteUchar(uint32_t port, uint32_t v) {
    return Write(port, 1, v & 0xFF);
}
uint32_t WriteUshort(uint32_t port, uint32_t v) {
    return Write(port, 2, v & 0xFFFF);
}
uint32_t WriteUlong(uint32_t port, uint32_t v) {
    return Write(port, 4, v);
}
uintptr_t StartTimer(hw::TimerCallback, void*, void*, uint32_t, uint32_t, uint32_t) {
    Broken("AdapterInit started a timer");
}
uint32_t CancelTimer(void*, uintptr_t) {
    Broken("AdapterInit cancelled a timer");
}
uint32_t Delay(uint32_t) {
    return 0;
}

}  // namespace

hw::HwServices PortServices(Guard* guard, uint32_t interfaceType) {
    bound = guard;
    boundInterface = interfaceType;
    return {ReadUchar,  WriteUchar, ReadUshort,  WriteUshort, ReadUlong,
            WriteUlong, StartTimer, CancelTimer, Delay};
}

}  // namespace fuzz
