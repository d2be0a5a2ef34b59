#include "sim/phy.h"

namespace sim {

namespace {

constexpr PhyRegisterRule kPlain = {0xFFFF, 0x0000, 0x0000, 0x0000, 0x0000};
constexpr PhyRegisterRule kReadOnly = {0x0000, 0x0000, 0x0000, 0x0000, 0x0000};

// IEEE 802.3 22.2.4.1, 22.2.4.2, 22.2.4.3.1, 28.2.4.1.3, 28.2.4.1.4.
constexpr PhyRegisterRule kClause22[] = {
    // Control: reset (bit 15) and restart auto-negotiation (bit 9) clear themselves
    // (22.2.4.1.1, 22.2.4.1.7); bits 0-6 are reserved in a 10/100 PHY and read 0.
    {0xFF80, 0x8200, 0x007F, 0x0000, 0x0000},
    // Status, read-only: link status latches low (22.2.4.2.13), jabber detect
    // (22.2.4.2.14) and remote fault (22.2.4.2.11) latch high.
    {0x0000, 0x0000, 0x0000, 0x0004, 0x0012},
    kReadOnly,  // identifier, bits 3-18 of the OUI, ...
    kReadOnly,  // ... the rest of it, model and revision
    // Advertisement: bit 14 is reserved (28.2.4.1.3); its place in the base page is the
    // acknowledge bit, which the arbitration sets, never management (28.2.1.2).
    {0xBFFF, 0x0000, 0x4000, 0x0000, 0x0000},
    kReadOnly,  // link partner ability (28.2.4.1.4)
};
constexpr unsigned kRuled = sizeof kClause22 / sizeof kClause22[0];

// The status bits that follow the medium rather than the register file: a reset leaves
// them as they stand.
constexpr uint16_t kSensed = kClause22[Phy::kStatus].latchLow | kClause22[Phy::kStatus].latchHigh;

}  // namespace

const PhyRegisterRule& PhyRule(unsigned reg) {
    reg &= 31;
    return reg < kRuled ? kClause22[reg] : kPlain;
}

Phy::Phy(const PhyConfig& config) : config_(config) {
    config_.address &= 31;
    const uint16_t configured[kRuled] = {
        config_.control,
        config_.status,
        static_cast<uint16_t>(config_.id >> 16),
        static_cast<uint16_t>(config_.id & 0xFFFF),
        config_.advertise,
        config_.linkPartner,
    };
    for (unsigned reg = 0; reg < kRuled; ++reg) {
        const PhyRegisterRule& rule = kClause22[reg];
        resetValues_[reg] =
            static_cast<uint16_t>(configured[reg] & ~(rule.reserved | rule.selfClear));
    }
    regs_ = resetValues_;
    Reset();
    resets_ = 0;
}

// IEEE 802.3 22.2.4.5.5: a PHY on the MII connector also answers PHY address 0.
bool Phy::Answers(unsigned address) const {
    address &= 31;
    return address == config_.address || (config_.broadcast && address == 0);
}

// IEEE 802.3 22.2.4.1.1: the reset sets control and status to their defaults.
void Phy::Reset() {
    const uint16_t medium = regs_[kStatus] & kSensed;
    regs_ = resetValues_;
    regs_[kStatus] = static_cast<uint16_t>((regs_[kStatus] & ~kSensed) | medium);
    latched_.fill(0);
    latched_[kStatus] = config_.latched & kSensed;
    resetFramesLeft_ = 0;
    ++resets_;
}

// IEEE 802.3 22.2.4.1.1: bit 0.15 reads 1 until the reset process has completed.
uint16_t Phy::Read(unsigned reg) const {
    reg &= 31;
    const PhyRegisterRule& rule = PhyRule(reg);
    const uint16_t held = latched_[reg];
    uint16_t value =
        static_cast<uint16_t>((regs_[reg] & ~(held & rule.latchLow)) | (held & rule.latchHigh));
    if (reg == kControl && resetting()) {
        value |= kControlReset;
    }
    return value;
}

// IEEE 802.3 22.2.4.2.13, 22.2.4.2.14: a latched bit reads its event once.
uint16_t Phy::ReadByFrame(unsigned reg) {
    const uint16_t value = Read(reg);
    latched_[reg & 31] = 0;
    return value;
}

void Phy::Write(unsigned reg, uint16_t value) {
    reg &= 31;
    // IEEE 802.3 22.2.4.1.1: a PHY need not accept a write until its reset has completed.
    if (resetting()) {
        ++ignoredWrites_;
        return;
    }
    const PhyRegisterRule& rule = PhyRule(reg);
    const uint16_t kept = static_cast<uint16_t>(value & rule.writable & ~rule.selfClear);
    regs_[reg] = static_cast<uint16_t>((regs_[reg] & ~rule.writable) | kept);
    // The reset sets every register to its default, so the bits written with bit 15 are
    // lost.  Restarting auto-negotiation has nothing more to do: the link stays as it is.
    if (reg == kControl && (value & kControlReset) != 0) {
        Reset();
        resetFramesLeft_ = config_.resetFrames;
    }
}

void Phy::Sense(unsigned reg, uint16_t bits, uint16_t levels) {
    reg &= 31;
    const PhyRegisterRule& rule = PhyRule(reg);
    bits &= rule.latchLow | rule.latchHigh;
    const uint16_t before = regs_[reg];
    const uint16_t after = static_cast<uint16_t>((before & ~bits) | (levels & bits));
    latched_[reg] |= static_cast<uint16_t>((before & ~after & rule.latchLow) |
                                           (~before & after & rule.latchHigh));
    regs_[reg] = after;
}

void Phy::FrameEnded() {
    if (resetFramesLeft_ != 0) {
        --resetFramesLeft_;
    }
}

void Phy::HoldReset() {
    held_ = true;
    silentCycles_ = 0;
    Reset();
    frame_.Restart();
    answering_ = false;
}

void Phy::ReleaseReset() {
    held_ = false;
    silentCycles_ = config_.silentCyclesAfterRelease;
}

void Phy::Clock(unsigned bit) {
    if (held_) {
        return;
    }
    if (silentCycles_ != 0) {
        --silentCycles_;
        return;
    }
    switch (frame_.Take(bit)) {
        case MdioFrameDecoder::Event::Addressed:
            answering_ = frame_.read() && Answers(frame_.phyAddress()) && TakeReadFrame();
            if (answering_) {
                answer_ = ReadByFrame(frame_.regAddress());
            }
            break;
        case MdioFrameDecoder::Event::Ended:
            answering_ = false;
            FrameEnded();  // before the write: a reset it starts lasts from the next frame
            if (frame_.write() && frame_.turnaroundOk() && Answers(frame_.phyAddress())) {
                Write(frame_.regAddress(), frame_.data());
            }
            break;
        case MdioFrameDecoder::Event::None:
            break;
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
