// What a host puts behind the library: the detection framework's port routines and the
// operating-system calls the library makes.  The simulated machine is one; tests may
// bring their own.
#pragma once

#include <stdint.h>

namespace host {

class Platform;

// The three port routines behind nearly every access the library makes (a DIO address
// write, a data window read and a data window write), as plain routines that take the
// platform last: the glue passes the library's arguments on as they came and jumps.
struct PortRoutines {
    uint32_t (*readUchar)(uint32_t interfaceType, uint32_t bus, uint32_t port, uint8_t* value,
                          Platform* platform);
    uint32_t (*writeUchar)(uint32_t interfaceType, uint32_t bus, uint32_t port, uint8_t value,
                           Platform* platform);
    uint32_t (*writeUshort)(uint32_t interfaceType, uint32_t bus, uint32_t port, uint16_t value,
                            Platform* platform);
};

class Platform {
  public:
    Platform();
    virtual ~Platform() = default;

    // A platform may answer the three routines a shorter way; they must answer exactly as
    // ReadPort and WritePort would.
    const PortRoutines& portRoutines() const { return portRoutines_; }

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

  protected:
    void SetPortRoutines(const PortRoutines& routines) { portRoutines_ = routines; }

  private:
    PortRoutines portRoutines_;
};

// Routines that answer through the platform's ReadPort and WritePort, or the framework's
// failure status with no platform.
inline constexpr uint32_t kUnboundStatus = 0xC0000001;
inline uint32_t GenericReadUchar(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                 uint8_t* value, Platform* platform) {
    return platform ? platform->ReadPort(interfaceType, bus, port, 1, value) : kUnboundStatus;
}
inline uint32_t GenericWriteUchar(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                  uint8_t value, Platform* platform) {
    return platform ? platform->WritePort(interfaceType, bus, port, 1, value) : kUnboundStatus;
}
inline uint32_t GenericWriteUshort(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                   uint16_t value, Platform* platform) {
    return platform ? platform->WritePort(interfaceType, bus, port, 2, value) : kUnboundStatus;
}
inline constexpr PortRoutines kGenericPortRoutines = {GenericReadUchar, GenericWriteUchar,
                                                      GenericWriteUshort};
inline Platform::Platform() : portRoutines_(kGenericPortRoutines) {}

// The platform that the glue routines forward to, and its port routines; null forwards
// nowhere.  Inline: the glue asks for them at every port access.
extern Platform* boundPlatform;
extern PortRoutines boundPortRoutines;
inline void Bind(Platform* platform) {
    boundPlatform = platform;
    boundPortRoutines = platform ? platform->portRoutines() : kGenericPortRoutines;
}
inline Platform* Bound() {
    return boundPlatform;
}

}  // namespace host
