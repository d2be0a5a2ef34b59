#include "tool/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tool {

bool WriteAll(const std::string& path, const std::string& data, std::string& error) {
    bool standardOutput = path.empty() || path == "-";
    const std::string name = standardOutput ? "standard output" : path;
    std::FILE* file = standardOutput ? stdout : std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = name + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    errno = 0;
    bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    ok = std::fflush(file) == 0 && ok;
    int why = errno;
    if (!standardOutput) {
        ok = std::fclose(file) == 0 && ok;
        why = why != 0 ? why : errno;
    }
    if (!ok) {
        error =
            name + ": writing failed" + (why != 0 ? ": " + std::string(std::strerror(why)) : "");
    }
    return ok;
}

}  // namespace tool
