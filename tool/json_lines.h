// Where each value of a JSON text begins, so that a message about a JSON path can give the
// line too.
#pragma once

#include <map>
#include <string>

namespace tool {

// Line numbers (from 1) by JSON pointer ("/pci/3/bars/0"; "" for the whole document).
// Reads text that has already parsed as JSON; nests to any depth without recursion.
std::map<std::string, int> ValueLines(const std::string& text);

}  // namespace tool
