// The DOS device name space as DefineDosDevice keeps it: every name holds a stack of
// mappings, the newest on top.  Names and targets compare without regard to case.  A raw
// target (DDD_RAW_TARGET_PATH) is kept as given; any other is an MS-DOS path and is kept as
// the object path it converts to, so "\Device\X" without the flag names a file on the
// current drive and reaches no device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

namespace ddd {
constexpr uint32_t kRawTargetPath = 0x1;
constexpr uint32_t kRemoveDefinition = 0x2;
constexpr uint32_t kExactMatchOnRemove = 0x4;
constexpr uint32_t kNoBroadcastSystem = 0x8;
}  // namespace ddd

class DosNames {
  public:
    // A mapping there before the run (not reported as left behind).
    void Preset(const std::string& name, const std::string& target);
    // DefineDosDevice: 0 on success, else the Win32 error.
    uint32_t Define(uint32_t flags, const char* name, const char* target);
    // The object a name leads to: the target of its newest mapping, followed while that
    // target is itself a DOS name ("\??\NAME").
    std::optional<std::string> Resolve(const std::string& name) const;
    // Mappings made by Define and not removed, as "NAME=TARGET", oldest first.
    std::vector<std::string> Leftover() const;
    // Every mapping of a name, newest first.
    std::vector<std::string> Mappings(const std::string& name) const;

  private:
    struct Mapping {
        std::string name;
        std::string target;
        bool preset = false;
    };
    std::vector<Mapping> mappings_;  // in order of definition: the newest last
};

bool EqualNoCase(const std::string& a, const std::string& b);

// The object path an MS-DOS path names, with C:\ as the current directory.
std::string DosPathToObjectPath(const std::string& path);

}  // namespace sim
