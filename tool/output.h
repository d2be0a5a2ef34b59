// Writing what a subcommand produced: to standard output or to a named file, every failure
// noticed.
#pragma once

#include <string>

namespace tool {

// Writes data to path ("-" or "": standard output) and makes sure it got there; false with
// a one-line error naming the destination when it did not.
bool WriteAll(const std::string& path, const std::string& data, std::string& error);

}  // namespace tool
