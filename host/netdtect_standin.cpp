#include "host/netdtect_standin.h"

namespace {

NetDetectPorts bound;
constexpr uint32_t kUnbound = 0xC0000001;

uint32_t Read(uint32_t iface, uint32_t bus, uint32_t port, unsigned width, void* value) {
    return bound.Read ? bound.Read(iface, bus, port, width, value) : kUnbound;
}

uint32_t Write(uint32_t iface, uint32_t bus, uint32_t port, unsigned width, uint32_t value) {
    return bound.Write ? bound.Write(iface, bus, port, width, value) : kUnbound;
}

}  // namespace

extern "C" {

void __stdcall NetDetectBind(const NetDetectPorts* ports) {
    bound = ports ? *ports : NetDetectPorts{};
}

uint32_t __stdcall DetectReadPortUchar(uint32_t iface, uint32_t bus, uint32_t port,
                                       uint8_t* value) {
    return Read(iface, bus, port, 1, value);
}
uint32_t __stdcall DetectReadPortUshort(uint32_t iface, uint32_t bus, uint32_t port,
                                        uint16_t* value) {
    return Read(iface, bus, port, 2, value);
}
uint32_t __stdcall DetectReadPortUlong(uint32_t iface, uint32_t bus, uint32_t port,
                                       uint32_t* value) {
    return Read(iface, bus, port, 4, value);
}
uint32_t __stdcall DetectWritePortUchar(uint32_t iface, uint32_t bus, uint32_t port,
                                        uint8_t value) {
    return Write(iface, bus, port, 1, value);
}
uint32_t __stdcall DetectWritePortUshort(uint32_t iface, uint32_t bus, uint32_t port,
                                         uint16_t value) {
    return Write(iface, bus, port, 2, value);
}
uint32_t __stdcall DetectWritePortUlong(uint32_t iface, uint32_t bus, uint32_t port,
                                        uint32_t value) {
    return Write(iface, bus, port, 4, value);
}
}
