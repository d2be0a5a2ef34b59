#include "tool/json_lines.h"

#include <vector>

namespace tool {

namespace {

struct Frame {
    bool array = false;
    size_t index = 0;
    std::string key;
};

std::string PathOf(const std::vector<Frame>& stack) {
    std::string path;
    for (const Frame& f : stack) {
        path += "/";
        if (f.array) {
            path += std::to_string(f.index);
            continue;
        }
        for (char c : f.key) {
            path += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
        }
    }
    return path;
}

}  // namespace

std::map<std::string, int> ValueLines(const std::string& text) {
    std::map<std::string, int> lines;
    std::vector<Frame> stack;
    int line = 1;
    bool expectValue = true, expectKey = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == ':') {
            continue;
        }
        if (c == '}' || c == ']') {
            if (!stack.empty()) {
                stack.pop_back();
            }
            expectValue = expectKey = false;
            continue;
        }
        if (c == ',') {
            if (!stack.empty() && stack.back().array) {
                ++stack.back().index;
                expectValue = true;
            } else {
                expectKey = true;
            }
            continue;
        }
        if (expectKey && c == '"') {
            size_t end = i + 1;
            while (end < text.size() && text[end] != '"') {
                end += text[end] == '\\' ? 2 : 1;
            }
            stack.back().key = text.substr(i + 1, end - i - 1);
            i = end;
            expectKey = false;
            expectValue = true;
            continue;
        }
        if (expectValue) {
            lines.emplace(PathOf(stack), line);
            expectValue = false;
        }
        if (c == '{') {
            stack.push_back(Frame{});
            expectKey = true;
        } else if (c == '[') {
            stack.push_back(Frame{true, 0, ""});
            expectValue = true;
        } else if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                i += text[i] == '\\' ? 1 : 0;
            }
        }
    }
    return lines;
}

}  // namespace tool
