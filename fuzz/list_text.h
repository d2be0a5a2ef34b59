// Reading the setup script's list syntax back: "{", quoted items separated by ",", "}",
// every quote inside an item doubled.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fuzz {

// The items of a list, or nullopt if text is not exactly one list.
inline std::optional<std::vector<std::string>> ParseList(const std::string& text) {
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') {
        return std::nullopt;
    }
    std::vector<std::string> items;
    size_t at = 1;
    const size_t end = text.size() - 1;
    if (at == end) {
        return items;
    }
    for (;;) {
        if (at >= end || text[at] != '"') {
            return std::nullopt;
        }
        ++at;
        std::string item;
        for (;;) {
            if (at >= end) {
                return std::nullopt;
            }
            if (text[at] == '"') {
                if (at + 1 < end && text[at + 1] == '"') {
                    item += '"';
                    at += 2;
                    continue;
                }
                ++at;
                break;
            }
            item += text[at++];
        }
        items.push_back(item);
        if (at == end) {
            return items;
        }
        if (text[at] != ',') {
            return std::nullopt;
        }
        ++at;
    }
}

}  // namespace fuzz
