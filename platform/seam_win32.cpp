// Windows binding of the seam: kernel32 and msvcrt, nothing newer than NT 4.0 offers.
#include <stdio.h>
#include <windows.h>

// The seam's names, not the ANSI/wide-selecting macros of <windows.h>.
#undef CreateFile
#undef DefineDosDevice

#include "platform/seam.h"

namespace plat {

Handle CreateFile(const char* path, uint32_t access, uint32_t share, void* security,
                  uint32_t disposition, uint32_t flags, Handle templateFile) {
    return ::CreateFileA(path, access, share, static_cast<LPSECURITY_ATTRIBUTES>(security),
                         disposition, flags, templateFile);
}

int DeviceIoControl(Handle device, uint32_t code, void* in, uint32_t inSize, void* out,
                    uint32_t outSize, uint32_t* returned, void* overlapped) {
    DWORD count = 0;
    BOOL ok = ::DeviceIoControl(device, code, in, inSize, out, outSize, &count,
                                static_cast<LPOVERLAPPED>(overlapped));
    if (returned) {
        *returned = count;
    }
    return ok ? 1 : 0;
}

int DefineDosDevice(uint32_t flags, const char* name, const char* target) {
    return ::DefineDosDeviceA(flags, name, target) ? 1 : 0;
}

int CloseHandle(Handle handle) {
    return ::CloseHandle(handle) ? 1 : 0;
}

uint32_t GetLastError() {
    return ::GetLastError();
}

int FormatTextV(char* buffer, uint32_t size, const char* format, va_list args) {
    if (size == 0) {
        return 0;
    }
    // msvcrt's _vsnprintf leaves the text unterminated when it fills the buffer.
    int n = ::_vsnprintf(buffer, size - 1, format, args);
    buffer[size - 1] = '\0';
    return n;
}

void Trace(const char*) {}

}  // namespace plat
