#include "tool/list_syntax.h"

namespace tool {

std::optional<std::vector<std::string>> ParseList(const std::string& text) {
    std::vector<std::string> items;
    size_t i = 0;
    if (i >= text.size() || text[i++] != '{') {
        return std::nullopt;
    }
    if (i < text.size() && text[i] == '}') {
        return i + 1 == text.size() ? std::optional(items) : std::nullopt;
    }
    for (;;) {
        if (i >= text.size() || text[i++] != '"') {
            return std::nullopt;
        }
        std::string item;
        for (;;) {
            if (i >= text.size()) {
                return std::nullopt;
            }
            char c = text[i++];
            if (c != '"') {
                item += c;
            } else if (i < text.size() && text[i] == '"') {
                item += '"';
                ++i;
            } else {
                break;
            }
        }
        items.push_back(item);
        if (i >= text.size()) {
            return std::nullopt;
        }
        char c = text[i++];
        if (c == '}') {
            return i == text.size() ? std::optional(items) : std::nullopt;
        }
        if (c != ',') {
            return std::nullopt;
        }
    }
}

}  // namespace tool
