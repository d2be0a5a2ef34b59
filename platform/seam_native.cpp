// Native binding of the seam: the host that loads the shared library supplies the
// operating-system routines and, optionally, a trace sink.  Loading and unloading the
// library stand for the process attach and detach of the Windows loader.
#include <stdio.h>

#include "platform/seam.h"

extern "C" {
void* Velmar3HostCreateFileA(const char* path, uint32_t access, uint32_t share, void* security,
                             uint32_t disposition, uint32_t flags, void* templateFile);
int Velmar3HostDeviceIoControl(void* device, uint32_t code, void* in, uint32_t inSize, void* out,
                               uint32_t outSize, uint32_t* returned, void* overlapped);
int Velmar3HostDefineDosDeviceA(uint32_t flags, const char* name, const char* target);
int Velmar3HostCloseHandle(void* handle);
uint32_t Velmar3HostGetLastError();
__attribute__((weak)) void Velmar3HostTrace(const char* line);

int VM3_STDCALL DllMain(void* module, uint32_t reason, void* reserved);
}

namespace plat {

Handle CreateFile(const char* path, uint32_t access, uint32_t share, void* security,
                  uint32_t disposition, uint32_t flags, Handle templateFile) {
    return Velmar3HostCreateFileA(path, access, share, security, disposition, flags, templateFile);
}

int DeviceIoControl(Handle device, uint32_t code, void* in, uint32_t inSize, void* out,
                    uint32_t outSize, uint32_t* returned, void* overlapped) {
    return Velmar3HostDeviceIoControl(device, code, in, inSize, out, outSize, returned, overlapped);
}

int DefineDosDevice(uint32_t flags, const char* name, const char* target) {
    return Velmar3HostDefineDosDeviceA(flags, name, target);
}

int CloseHandle(Handle handle) {
    return Velmar3HostCloseHandle(handle);
}

uint32_t GetLastError() {
    return Velmar3HostGetLastError();
}

int FormatTextV(char* buffer, uint32_t size, const char* format, va_list args) {
    if (size == 0) {
        return 0;
    }
    return vsnprintf(buffer, size, format, args);
}

void Trace(const char* line) {
    if (Velmar3HostTrace) {
        Velmar3HostTrace(line);
    }
}

}  // namespace plat

namespace {

constexpr uint32_t kProcessDetach = 0;
constexpr uint32_t kProcessAttach = 1;

__attribute__((constructor)) void ProcessAttach() {
    DllMain(nullptr, kProcessAttach, nullptr);
}
__attribute__((destructor)) void ProcessDetach() {
    DllMain(nullptr, kProcessDetach, nullptr);
}

}  // namespace
