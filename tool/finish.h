// The end of a run's output, the same for every subcommand that calls the library.
#pragma once

#include <string>

#include "tool/common_options.h"
#include "tool/format.h"
#include "tool/session.h"

namespace tool {

// Completes the output of a run: the DOS names left behind (withLeftovers), the trace and
// the access counts as the options ask, as one JSON line or as readable text.
std::string Finish(const CommonOptions& options, Session& session, Json json, std::string text,
                   bool withLeftovers);

}  // namespace tool
