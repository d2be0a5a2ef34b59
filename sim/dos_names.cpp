/*
 * Keeps the DOS device names in one vector shared by all names, where a later entry hides earlier
 * ones of the same name. Define turns a target into an object path unless it is raw, then appends
 * it or removes one matching entry. Resolve and Mappings scan from the back to meet the newest
 * first, while Leftover scans from the front.
 */
#include "sim/dos_names.h"

#include <cctype>

namespace sim {

namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr char kDosNameSpace[] = "\\??\\";
constexpr char kCurrentDirectory[] = "C:\\";
// Counts lookups, so a chain of eight names still resolves if the eighth leads to a final target.
constexpr int kMostLinks = 8;  // a name defined as itself ends here

char Lower(char c) {
    // The cast matters because tolower is undefined for negative char values.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// An empty prefix matches every string.
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    if (prefix.size() > s.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(s[i]) != Lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// The path forms of "Naming Files, Paths, and Namespaces" (Win32): device and long paths
// (\\.\X, \\?\X), UNC paths (\\server\share), drive paths (C:\x, C:x), rooted paths (\x)
// on the current drive, and relative paths.
std::string DosPathToObjectPath(const std::string& path) {
    const std::string ns = kDosNameSpace;
    if (path.size() >= 4 && path[0] == '\\' && path[1] == '\\' &&
        (path[2] == '.' || path[2] == '?') && path[3] == '\\') {
        return ns + path.substr(4);
    }
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        return ns + "UNC\\" + path.substr(2);
    }
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        bool rooted = path.size() >= 3 && path[2] == '\\';
        return ns + path.substr(0, 2) + "\\" + path.substr(rooted ? 3 : 2);
    }
    if (!path.empty() && path[0] == '\\') {
        return ns + std::string(kCurrentDirectory, 2) + path;
    }
    return ns + kCurrentDirectory + path;
}

// The target is stored without conversion. Define can hide or remove such an entry like any other.
void DosNames::Preset(const std::string& name, const std::string& target) {
    mappings_.push_back({name, target, true});
}

uint32_t DosNames::Define(uint32_t flags, const char* name, const char* target) {
    // Also protects the call to back() below, which is undefined on an empty string.
    if (name == nullptr || *name == '\0') {
        return kErrorInvalidParameter;
    }
    std::string n = name;
    if (n.back() == '\\') {
        return kErrorInvalidParameter;  // never a trailing backslash
    }
    // The target is converted for removal too, so an entry defined raw as \Device\X is not found
    // by removing \Device\X without the raw flag.
    bool noTarget = target == nullptr || *target == '\0';
    // DefineDosDevice (Win32): without DDD_RAW_TARGET_PATH the target is an MS-DOS path.
    const std::string t = noTarget                             ? std::string()
                          : (flags & ddd::kRawTargetPath) != 0 ? std::string(target)
                                                               : DosPathToObjectPath(target);
    if (!(flags & ddd::kRemoveDefinition)) {
        if (noTarget) {
            return kErrorInvalidParameter;
        }
        // Duplicates are not merged; each needs its own removal.
        mappings_.push_back({n, t, false});
        return 0;
    }
    // Removal walks the name's mappings newest first.
    for (size_t i = mappings_.size(); i-- > 0;) {
        const Mapping& m = mappings_[i];
        if (!EqualNoCase(m.name, n)) {
            continue;
        }
        // Without a target the newest entry of the name goes. Without the exact flag a prefix is
        // enough: \Device\Ser removes \Device\Serial0.
        bool match =
            noTarget || ((flags & ddd::kExactMatchOnRemove) ? EqualNoCase(m.target, t)
                                                            : StartsWithNoCase(m.target, t));
        if (match) {
            mappings_.erase(mappings_.begin() + static_cast<std::ptrdiff_t>(i));
            // One entry per call; the next older one of that name shows again.
            return 0;
        }
    }
    return kErrorFileNotFound;
}

std::optional<std::string> DosNames::Resolve(const std::string& name) const {
    const std::string ns = kDosNameSpace;
    std::string current = name;
    for (int link = 0; link < kMostLinks; ++link) {
        std::optional<std::string> target;
        for (size_t i = mappings_.size(); i-- > 0 && !target;) {
            if (EqualNoCase(mappings_[i].name, current)) {
                target = mappings_[i].target;
            }
        }
        if (!target || !StartsWithNoCase(*target, ns) ||
            target->find('\\', ns.size()) != std::string::npos) {
            return target;
        }
        current = target->substr(ns.size());
    }
    return std::nullopt;
}

std::vector<std::string> DosNames::Leftover() const {
    std::vector<std::string> out;
    for (const Mapping& m : mappings_) {
        if (!m.preset) {
            // Shows the stored target, so a non-raw one appears in its converted form.
            out.push_back(m.name + "=" + m.target);
        }
    }
    return out;
}

// Gives stored targets without following links; an unknown name gives an empty list.
std::vector<std::string> DosNames::Mappings(const std::string& name) const {
    std::vector<std::string> out;
    for (size_t i = mappings_.size(); i-- > 0;) {
        if (EqualNoCase(mappings_[i].name, name)) {
            out.push_back(mappings_[i].target);
        }
    }
    return out;
}

}  // namespace sim
