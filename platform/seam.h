// The one way the library reaches the operating system and the detection framework.
// The Windows build binds these to kernel32, msvcrt and netdtect.dll; the native build
// binds them to whatever host loaded the library.  No other library file includes a
// platform header.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#ifdef _WIN32
#define VM3_STDCALL __stdcall
#else
#define VM3_STDCALL
#endif

namespace plat {

using Handle = void*;

// The invalid-handle value of CreateFileA.
inline Handle InvalidHandle() {
    return reinterpret_cast<Handle>(~static_cast<uintptr_t>(0));
}

// A handle the library may use and must close: neither 0 nor the invalid-handle value.
inline bool Opened(Handle handle) {
    return handle != nullptr && handle != InvalidHandle();
}

// CreateFileA: generic read and write, shared for reading and writing; the dispositions
// create new and open existing.
constexpr uint32_t kReadWriteAccess = 0xC0000000;
constexpr uint32_t kShareReadWrite = 3;
constexpr uint32_t kCreateNew = 1;
constexpr uint32_t kOpenExisting = 3;

Handle CreateFile(const char* path, uint32_t access, uint32_t share, void* security,
                  uint32_t disposition, uint32_t flags, Handle templateFile);
int DeviceIoControl(Handle device, uint32_t code, void* in, uint32_t inSize, void* out,
                    uint32_t outSize, uint32_t* returned, void* overlapped);
int DefineDosDevice(uint32_t flags, const char* name, const char* target);
int CloseHandle(Handle handle);
uint32_t GetLastError();

// Formatted printing into a buffer; the text is always terminated within size bytes.
int FormatTextV(char* buffer, uint32_t size, const char* format, va_list args);
inline int FormatText(char* buffer, uint32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
inline int FormatText(char* buffer, uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = FormatTextV(buffer, size, format, args);
    va_end(args);
    return n;
}

// A formatted trace line leaves the library here: the Windows build drops it.
void Trace(const char* line);

}  // namespace plat

// The detection framework's port routines (netdtect).
extern "C" {
uint32_t VM3_STDCALL DetectReadPortUchar(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                         uint8_t* value);
uint32_t VM3_STDCALL DetectReadPortUshort(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                          uint16_t* value);
uint32_t VM3_STDCALL DetectReadPortUlong(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                         uint32_t* value);
uint32_t VM3_STDCALL DetectWritePortUchar(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                          uint8_t value);
uint32_t VM3_STDCALL DetectWritePortUshort(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                           uint16_t value);
uint32_t VM3_STDCALL DetectWritePortUlong(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                          uint32_t value);
}
