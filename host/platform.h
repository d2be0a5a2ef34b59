// What a host puts behind the library: the detection framework's port routines and the
// operating-system calls the library makes.  The simulated machine is one; tests may
// bring their own.
#pragma once

#include <stdint.h>

namespace host {

class Platform {
  public:
    virtual ~Platform() = default;

    // DetectReadPort*/DetectWritePort*: width is 1, 2 or 4; a read stores exactly width
    // bytes at value.  The result is the framework's status.
    virtual uint32_t ReadPort(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                              void* value) = 0;
    virtual uint32_t WritePort(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                               uint32_t value) = 0;

    // Win32 calls, with their documented arguments.  A handle is an opaque value; a
    // failed open returns the invalid-handle value (all ones).
    virtual void* CreateFileA(const char* path, uint32_t access, uint32_t share, void* security,
                              uint32_t disposition, uint32_t flags, void* templateFile) = 0;
    virtual int DeviceIoControl(void* device, uint32_t code, void* in, uint32_t inSize, void* out,
                                uint32_t outSize, uint32_t* returned, void* overlapped) = 0;
    virtual int DefineDosDeviceA(uint32_t flags, const char* name, const char* target) = 0;
    virtual int CloseHandle(void* handle) = 0;
    virtual uint32_t GetLastError() = 0;

    // A trace line the library formatted (native builds only).
    virtual void Trace(const char* line) { (void)line; }
};

// The framework's failure status, for a call with no platform bound.
inline constexpr uint32_t kUnboundStatus = 0xC0000001;

// The platform that the glue routines forward to; null forwards nowhere.  Inline: the glue
// asks for it at every port access.
extern Platform* boundPlatform;
inline void Bind(Platform* platform) {
    boundPlatform = platform;
}
inline Platform* Bound() {
    return boundPlatform;
}

}  // namespace host
