// How a subcommand fails, and the exit status each failure ends the command with.
#pragma once

#include <stdexcept>

namespace tool {

// One status for each kind of outcome (docs/command.md lists them).
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;    // a negative answer, a failed write, or a failed run
constexpr int kExitBadInput = 2;  // bad command line or input file

// A problem with what the user gave: one line, exit status 2.
class BadInput : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A run that could not be completed: one line, exit status 1.
class RunFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tool
