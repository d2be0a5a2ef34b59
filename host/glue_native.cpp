// The symbols a native build of the library imports from its host.  They are exported by
// every executable that loads the library, and forward to the bound platform.
#include <stdint.h>

#include "host/platform.h"

namespace {

constexpr uint32_t kUnbound = host::kUnboundStatus;

host::Platform* P() {
    return host::Bound();
}

template <unsigned Width, typename T>
uint32_t Read(uint32_t iface, uint32_t bus, uint32_t port, T* value) {
    return P() ? P()->ReadPort(iface, bus, port, Width, value) : kUnbound;
}

template <unsigned Width>
uint32_t Write(uint32_t iface, uint32_t bus, uint32_t port, uint32_t value) {
    return P() ? P()->WritePort(iface, bus, port, Width, value) : kUnbound;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t DetectReadPortUchar(uint32_t iface, uint32_t bus,
                                                                    uint32_t port, uint8_t* value) {
    return Read<1>(iface, bus, port, value);
}
__attribute__((visibility("default"))) uint32_t DetectReadPortUshort(uint32_t iface, uint32_t bus,
                                                                     uint32_t port,
                                                                     uint16_t* value) {
    return Read<2>(iface, bus, port, value);
}
__attribute__((visibility("default"))) uint32_t DetectReadPortUlong(uint32_t iface, uint32_t bus,
                                                                    uint32_t port,
                                                                    uint32_t* value) {
    return Read<4>(iface, bus, port, value);
}
__attribute__((visibility("default"))) uint32_t DetectWritePortUchar(uint32_t iface, uint32_t bus,
                                                                     uint32_t port, uint8_t value) {
    return Write<1>(iface, bus, port, value);
}
__attribute__((visibility("default"))) uint32_t DetectWritePortUshort(uint32_t iface, uint32_t bus,
                                                                      uint32_t port,
                                                                      uint16_t value) {
    return Write<2>(iface, bus, port, value);
}
__attribute__((visibility("default"))) uint32_t DetectWritePortUlong(uint32_t iface, uint32_t bus,
                                                                     uint32_t port,
                                                                     uint32_t value) {
    return Write<4>(iface, bus, port, value);
}

__attribute__((visibility("default"))) void* Velmar3HostCreateFileA(
    const char* path, uint32_t access, uint32_t share, void* security, uint32_t disposition,
    uint32_t flags, void* templateFile) {
    if (!P()) {
        return reinterpret_cast<void*>(~static_cast<uintptr_t>(0));
    }
    return P()->CreateFileA(path, access, share, security, disposition, flags, templateFile);
}
__attribute__((visibility("default"))) int Velmar3HostDeviceIoControl(void* device, uint32_t code,
                                                                      void* in, uint32_t inSize,
                                                                      void* out, uint32_t outSize,
                                                                      uint32_t* returned,
                                                                      void* overlapped) {
    return P() ? P()->DeviceIoControl(device, code, in, inSize, out, outSize, returned, overlapped)
               : 0;
}
__attribute__((visibility("default"))) int Velmar3HostDefineDosDeviceA(uint32_t flags,
                                                                       const char* name,
                                                                       const char* target) {
    return P() ? P()->DefineDosDeviceA(flags, name, target) : 0;
}
__attribute__((visibility("default"))) int Velmar3HostCloseHandle(void* handle) {
    return P() ? P()->CloseHandle(handle) : 0;
}
__attribute__((visibility("default"))) uint32_t Velmar3HostGetLastError() {
    return P() ? P()->GetLastError() : 0;
}
// The trace sink is optional: a host built with VELMAR3_HOST_WITHOUT_TRACE offers none.
#ifndef VELMAR3_HOST_WITHOUT_TRACE
__attribute__((visibility("default"))) void Velmar3HostTrace(const char* line) {
    if (P()) {
        P()->Trace(line);
    }
}
#endif

}  // extern "C"
