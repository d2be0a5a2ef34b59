// velmar3 --version: the command's own version and the file version the library carries.
#include "tool/version.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>

#include "host/library.h"
#endif

namespace tool {

std::string CommandVersion() {
    return VELMAR3_COMMAND_VERSION;
}

#ifdef _WIN32
// Read from the DLL's own version resource, which is what Windows shows for it.
std::string DllFileVersion() {
    std::string path = host::Library::DefaultPath();
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length) ||
        info == nullptr) {
        return "unknown (" + path + " has no version resource)";
    }
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionLS));
}
#else
// The shared object has no version resource: the same numbers, from the resource script.
std::string DllFileVersion() {
    return VELMAR3_FILE_VERSION;
}
#endif

}  // namespace tool
