#include "sim/dos_names.h"

#include <cctype>

namespace sim {

namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorInvalidParameter = 87;

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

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

void DosNames::Preset(const std::string& name, const std::string& target) {
    mappings_.push_back({name, target, true});
}

uint32_t DosNames::Define(uint32_t flags, const char* name, const char* target) {
    if (name == nullptr || *name == '\0') {
        return kErrorInvalidParameter;
    }
    std::string n = name;
    if (n.back() == '\\') {
        return kErrorInvalidParameter;  // never a trailing backslash
    }
    bool noTarget = target == nullptr || *target == '\0';
    if (!(flags & ddd::kRemoveDefinition)) {
        if (noTarget) {
            return kErrorInvalidParameter;
        }
        mappings_.push_back({n, target, false});
        return 0;
    }
    // Removal walks the name's mappings newest first.
    for (size_t i = mappings_.size(); i-- > 0;) {
        const Mapping& m = mappings_[i];
        if (!EqualNoCase(m.name, n)) {
            continue;
        }
        bool match =
            noTarget || ((flags & ddd::kExactMatchOnRemove) ? EqualNoCase(m.target, target)
                                                            : StartsWithNoCase(m.target, target));
        if (match) {
            mappings_.erase(mappings_.begin() + static_cast<std::ptrdiff_t>(i));
            return 0;
        }
    }
    return kErrorFileNotFound;
}

std::optional<std::string> DosNames::Resolve(const std::string& name) const {
    for (size_t i = mappings_.size(); i-- > 0;) {
        if (EqualNoCase(mappings_[i].name, name)) {
            return mappings_[i].target;
        }
    }
    return std::nullopt;
}

std::vector<std::string> DosNames::Leftover() const {
    std::vector<std::string> out;
    for (const Mapping& m : mappings_) {
        if (!m.preset) {
            out.push_back(m.name + "=" + m.target);
        }
    }
    return out;
}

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
