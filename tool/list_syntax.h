// The setup scripts' list syntax: "{" quoted items separated by "," "}", every double
// quote inside an item written twice.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tool {

// The items of a list, unquoted; nullopt if the text is not exactly one list.
std::optional<std::vector<std::string>> ParseList(const std::string& text);

}  // namespace tool
