// Loads the library the way a host process does: afresh, with every global zero, its
// operating-system and framework calls going to the bound platform.
#pragma once

#include <string>

#include "velmar3.h"

namespace host {

struct Exports {
    Velmar3SetupProcedure FindAdapter = nullptr;
    Velmar3SetupProcedure GetPhy = nullptr;
    Velmar3GetPhyPairs2Fn GetPhyPairs2 = nullptr;
    Velmar3FindPciCardsFn FindPciCards = nullptr;
};

class Library {
  public:
    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() { Unload(); }

    // Loads the library from path (empty: the library beside the running program).
    // Fails if a copy is already loaded, since its state would not be fresh.
    bool Load(const std::string& path, std::string& error);
    // Unloads it (the process detach) and checks that it is really gone.
    bool Unload();
    bool loaded() const { return module_ != nullptr; }

    const Exports& exports() const { return exports_; }
    // An export by name, or (Windows) by ordinal; null when absent.
    void* ByName(const char* name) const;
    void* ByOrdinal(unsigned ordinal) const;

    static std::string DefaultPath();

  private:
    void* module_ = nullptr;
    std::string path_;
    Exports exports_;
};

}  // namespace host
