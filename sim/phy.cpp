#include "sim/phy.h"

namespace sim {

namespace {
constexpr uint16_t kControlReset = 0x8000;
}

Phy::Phy(const PhyConfig& config) : config_(config) {
    config_.address &= 31;
    Reset();
    resets_ = 0;
}

void Phy::Reset() {
    regs_.fill(0);
    regs_[0] = static_cast<uint16_t>(config_.control & ~kControlReset);
    regs_[1] = config_.status;
    regs_[2] = static_cast<uint16_t>(config_.id >> 16);
    regs_[3] = static_cast<uint16_t>(config_.id & 0xFFFF);
    ++resets_;
}

void Phy::Write(unsigned reg, uint16_t value) {
    reg &= 31;
    if (reg >= 1 && reg <= 3) {
        return;
    }
    if (reg == 0 && (value & kControlReset)) {
        Reset();
        regs_[0] = static_cast<uint16_t>(value & ~kControlReset);
        return;
    }
    regs_[reg] = value;
}

bool Phy::TakeReadFrame() {
    if (config_.silentAfterReads != 0 && readFrames_ >= config_.silentAfterReads) {
        return false;
    }
    ++readFrames_;
    return true;
}

}  // namespace sim
