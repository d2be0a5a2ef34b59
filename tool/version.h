#pragma once

#include <string>

namespace tool {

std::string CommandVersion();
// The library's file version, "1.40.1.0".
std::string DllFileVersion();

}  // namespace tool
