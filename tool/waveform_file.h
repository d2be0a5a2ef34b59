// --vcd FILE: a recording of the adapters' serial lines for the whole run, attached before
// the first call and written once the run is done.
#pragma once

#include <memory>
#include <string>

#include "sim/machine.h"
#include "sim/vcd_recorder.h"
#include "tool/common_options.h"

namespace tool {

class WaveformFile {
  public:
    // Records only when the options name a file.
    WaveformFile(const CommonOptions& options, sim::Machine& machine);
    // Writes the file; throws RunFailed when it cannot be written.
    void Write() const;

  private:
    std::string path_;
    std::unique_ptr<sim::VcdRecorder> recorder_;
};

}  // namespace tool
