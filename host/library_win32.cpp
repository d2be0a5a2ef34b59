// Loads velmar3.dll under a Windows host: the port routines reach the bound platform
// through the stand-in netdtect.dll, and the DLL's kernel32 imports are redirected to it
// by rewriting the DLL's import address table.
#include <windows.h>

#include <cstring>

#include "host/library.h"
#include "host/netdtect_standin.h"
#include "host/platform.h"

namespace host {

namespace {

Platform* P() {
    return Bound();
}

uint32_t PortRead(uint32_t iface, uint32_t bus, uint32_t port, unsigned width, void* value) {
    return P() ? P()->ReadPort(iface, bus, port, width, value) : 0xC0000001;
}

uint32_t PortWrite(uint32_t iface, uint32_t bus, uint32_t port, unsigned width, uint32_t value) {
    return P() ? P()->WritePort(iface, bus, port, width, value) : 0xC0000001;
}

HANDLE WINAPI HostCreateFileA(LPCSTR path, DWORD access, DWORD share,
                              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                              HANDLE templateFile) {
    if (!P()) {
        return INVALID_HANDLE_VALUE;
    }
    return P()->CreateFileA(path, access, share, security, disposition, flags, templateFile);
}

BOOL WINAPI HostDeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out,
                                DWORD outSize, LPDWORD returned, LPOVERLAPPED overlapped) {
    if (!P()) {
        return FALSE;
    }
    uint32_t count = 0;
    int ok = P()->DeviceIoControl(device, code, in, inSize, out, outSize,
                                  returned ? &count : nullptr, overlapped);
    if (returned) {
        *returned = count;
    }
    return ok ? TRUE : FALSE;
}

BOOL WINAPI HostDefineDosDeviceA(DWORD flags, LPCSTR name, LPCSTR target) {
    return P() && P()->DefineDosDeviceA(flags, name, target) ? TRUE : FALSE;
}

BOOL WINAPI HostCloseHandle(HANDLE handle) {
    return P() && P()->CloseHandle(handle) ? TRUE : FALSE;
}

DWORD WINAPI HostGetLastError() {
    return P() ? P()->GetLastError() : 0;
}

struct Redirect {
    const char* name;
    void* target;
};

const Redirect kRedirects[] = {
    {"CreateFileA", reinterpret_cast<void*>(HostCreateFileA)},
    {"DeviceIoControl", reinterpret_cast<void*>(HostDeviceIoControl)},
    {"DefineDosDeviceA", reinterpret_cast<void*>(HostDefineDosDeviceA)},
    {"CloseHandle", reinterpret_cast<void*>(HostCloseHandle)},
    {"GetLastError", reinterpret_cast<void*>(HostGetLastError)},
};

void* Redirection(const char* name) {
    for (const Redirect& r : kRedirects) {
        if (std::strcmp(r.name, name) == 0) {
            return r.target;
        }
    }
    return nullptr;
}

bool PatchSlot(void** slot, void* target) {
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) {
        return false;
    }
    *slot = target;
    DWORD ignored = 0;
    VirtualProtect(slot, sizeof *slot, old, &ignored);
    return true;
}

// Rewrites every kernel32 slot of the module's import table that names a redirected
// routine.
bool RedirectKernel32(HMODULE module) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) {
        return true;
    }
    auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
    for (; desc->Name != 0; ++desc) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + desc->Name), "kernel32.dll") != 0) {
            continue;
        }
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            void* target = Redirection(reinterpret_cast<const char*>(byName->Name));
            if (target && !PatchSlot(reinterpret_cast<void**>(&slots->u1.Function), target)) {
                return false;
            }
        }
    }
    return true;
}

bool BindStandIn(std::string& error) {
    static const NetDetectPorts ports = {PortRead, PortWrite};
    HMODULE netdtect = LoadLibraryA("netdtect.dll");
    if (netdtect == nullptr) {
        error = "netdtect.dll: the stand-in cannot be loaded";
        return false;
    }
    auto bind = reinterpret_cast<NetDetectBindFn>(
        reinterpret_cast<void*>(GetProcAddress(netdtect, "NetDetectBind")));
    if (bind == nullptr) {
        error = "netdtect.dll: not the stand-in (no NetDetectBind)";
        return false;
    }
    bind(&ports);
    return true;
}

}  // namespace

std::string Library::DefaultPath() {
    return "velmar3.dll";
}

bool Library::Load(const std::string& path, std::string& error) {
    Unload();
    path_ = path.empty() ? DefaultPath() : path;
    if (GetModuleHandleA(path_.c_str()) != nullptr) {
        error = path_ + ": already loaded; its state would not be fresh";
        return false;
    }
    if (!BindStandIn(error)) {
        return false;
    }
    HMODULE module = LoadLibraryA(path_.c_str());
    if (module == nullptr) {
        error = path_ + ": cannot be loaded";
        return false;
    }
    module_ = module;
    if (!RedirectKernel32(module)) {
        error = path_ + ": its import table cannot be rewritten";
        Unload();
        return false;
    }
    exports_.FindAdapter = reinterpret_cast<Velmar3SetupProcedure>(ByName("Velmar3FindAdapter"));
    exports_.GetPhy = reinterpret_cast<Velmar3SetupProcedure>(ByName("Velmar3GetPhy"));
    exports_.GetPhyPairs2 = reinterpret_cast<Velmar3GetPhyPairs2Fn>(ByName("Velmar3GetPhyPairs2"));
    exports_.FindPciCards = reinterpret_cast<Velmar3FindPciCardsFn>(ByName("Velmar3FindPciCards"));
    if (!exports_.FindAdapter || !exports_.GetPhy || !exports_.GetPhyPairs2 ||
        !exports_.FindPciCards) {
        error = path_ + ": an export is missing";
        Unload();
        return false;
    }
    return true;
}

bool Library::Unload() {
    if (module_ == nullptr) {
        return true;
    }
    FreeLibrary(static_cast<HMODULE>(module_));
    module_ = nullptr;
    exports_ = Exports{};
    return GetModuleHandleA(path_.c_str()) == nullptr;
}

void* Library::ByName(const char* name) const {
    return module_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name))
                   : nullptr;
}

void* Library::ByOrdinal(unsigned ordinal) const {
    return module_ ? reinterpret_cast<void*>(
                         GetProcAddress(static_cast<HMODULE>(module_), MAKEINTRESOURCEA(ordinal)))
                   : nullptr;
}

}  // namespace host
