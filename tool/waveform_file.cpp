#include "tool/waveform_file.h"

#include <cstdio>

#include "tool/errors.h"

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
    const std::string text = recorder_->Text();
    // Binary: the same bytes from the Windows build.
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f != nullptr && std::fclose(f) != 0) {
        ok = false;
    }
    if (!ok) {
        throw BadInput("--vcd: cannot write \"" + path_ + "\"");
    }
}

}  // namespace tool
