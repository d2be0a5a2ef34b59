#include "tool/waveform_file.h"

#include "tool/errors.h"
#include "tool/output.h"

namespace tool {

WaveformFile::WaveformFile(const CommonOptions& options, sim::Machine& machine)
    : path_(options.vcd) {
    if (!path_.empty()) {
        recorder_ = std::make_unique<sim::VcdRecorder>(machine, options.vcdAccessNs);
    }
}

void WaveformFile::Write() const {
    if (!recorder_) {
        return;
    }
    // Binary: the same bytes from the Windows build.
    std::string error;
    if (!WriteAll(path_, recorder_->Text(), error)) {
        throw RunFailed("--vcd: " + error);
    }
}

}  // namespace tool
