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

// IEEE 802.3 22.2.4.5.5: a PHY on the MII connector also answers PHY address 0.
bool Phy::Answers(unsigned address) const {
    address &= 31;
    return address == config_.address || (config_.broadcast && address == 0);
}

void Phy::Reset() {
    regs_.fill(0);
    regs_[0] = static_cast<uint16_t>(config_.control & ~kControlReset);
    regs_[1] = config_.status;
    regs_[2] = static_cast<uint16_t>(config_.id >> 16);
    regs_[3] = static_cast<uint16_t>(config_.id & 0xFFFF);
    resetFramesLeft_ = 0;
    ++resets_;
}

// IEEE 802.3 22.2.4.1.1: bit 0.15 reads 1 until the reset process has completed.
uint16_t Phy::Read(unsigned reg) const {
    reg &= 31;
    if (reg == 0 && resetting()) {
        return static_cast<uint16_t>(regs_[0] | kControlReset);
    }
    return regs_[reg];
}

void Phy::Write(unsigned reg, uint16_t value) {
    reg &= 31;
    // IEEE 802.3 22.2.4.1.1: a PHY need not accept a write until its reset has completed.
    if (resetting()) {
        ++ignoredWrites_;
        return;
    }
    if (reg >= 1 && reg <= 3) {
        return;
    }
    // IEEE 802.3 22.2.4.1.1: the reset sets control and status to their defaults, so the
    // bits written with bit 15 are lost.
    if (reg == 0 && (value & kControlReset)) {
        Reset();
        resetFramesLeft_ = config_.resetFrames;
        return;
    }
    regs_[reg] = value;
}

void Phy::FrameEnded() {
    if (resetFramesLeft_ != 0) {
        --resetFramesLeft_;
    }
}

bool Phy::TakeReadFrame() {
    if (config_.silentAfterReads != 0 && readFrames_ >= config_.silentAfterReads) {
        return false;
    }
    ++readFrames_;
    return true;
}

}  // namespace sim
