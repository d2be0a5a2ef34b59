#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "host/library.h"

namespace host {

std::string Library::DefaultPath() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return "libvelmar3.so";
    }
    std::string dir(self, static_cast<size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    return dir + "libvelmar3.so";
}

bool Library::Load(const std::string& path, std::string& error) {
    Unload();
    path_ = path.empty() ? DefaultPath() : path;
    if (void* loaded = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
        dlclose(loaded);  // the look itself took a reference
        error = path_ + ": already loaded; its state would not be fresh";
        return false;
    }
    module_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        const char* why = dlerror();
        error = why ? why : (path_ + ": cannot be loaded");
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
    dlclose(module_);
    module_ = nullptr;
    exports_ = Exports{};
    // A library that stays mapped would hand its old globals to the next load.
    void* still = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (still != nullptr) {
        dlclose(still);
        return false;
    }
    return true;
}

void* Library::ByName(const char* name) const {
    return module_ ? dlsym(module_, name) : nullptr;
}

void* Library::ByOrdinal(unsigned) const {
    return nullptr;
}

}  // namespace host
