// A clause 22 PHY: its register file described as data (IEEE 802.3 22.2.4), its reset, and
// its management interface, which decodes the frames on MDIO and drives its answers.
#pragma once

#include <array>
#include <cstdint>

#include "sim/config.h"
#include "sim/mdio_frame.h"

namespace sim {

// How one register behaves, as the standard defines its bits.
struct PhyRegisterRule {
    uint16_t writable;   // bits a write sets as written; the others keep their value
    uint16_t selfClear;  // a 1 written starts an action; the bit reads 0 again
    uint16_t reserved;   // read 0, whatever the reset value or a write says
    uint16_t latchLow;   // follow the medium; once 0, read 0 until the register is read
    uint16_t latchHigh;  // follow the medium; once 1, read 1 until the register is read
};

// Registers 0-5 as a 10/100 clause 22 PHY with auto-negotiation has them; registers 6-31
// are plain storage.
const PhyRegisterRule& PhyRule(unsigned reg);

class Phy {
  public:
    static constexpr unsigned kControl = 0, kStatus = 1, kId1 = 2, kId2 = 3, kAdvertise = 4,
                              kLinkPartner = 5;
    static constexpr uint16_t kControlReset = 0x8000;

    explicit Phy(const PhyConfig& config);

    uint8_t address() const { return config_.address; }
    const PhyConfig& config() const { return config_; }
    // Whether a frame to this management address is for it: its own address, and with
    // the broadcast option address 0 too.
    bool Answers(unsigned address) const;

    // ---- The register file ----
    // Registers to their values after reset: control, advertisement, link partner and the
    // identifier as configured, status with the events configured as latched.
    void Reset();
    // What a read returns now, without the read's own effect on the latches.  Control bit
    // 15 reads 1 while a reset is in progress.
    uint16_t Read(unsigned reg) const;
    // A read by a management frame: the same value; the register's latches let go.
    uint16_t ReadByFrame(unsigned reg);
    // A write by a management frame, through the register's write mask.  Control bit 15
    // starts a reset that lasts the configured number of frames and returns every register,
    // control included, to its value after reset; while it is in progress every write is
    // ignored.
    void Write(unsigned reg, uint16_t value);
    // The medium moves bits of a register that follows it (link, jabber, remote fault):
    // `levels` in the bits `bits`.  A latching bit that moves its way latches.
    void Sense(unsigned reg, uint16_t bits, uint16_t levels);
    // A management frame (to any address) has ended.
    void FrameEnded();

    // ---- The management interface ----
    // The PHY reset line: asserted, the PHY resets and neither decodes nor drives; released,
    // it keeps silent for the configured number of clock cycles.
    void HoldReset();
    void ReleaseReset();
    // A rising edge of MDC with the data line at `bit`.
    void Clock(unsigned bit);
    // What it drives after the last edge: in answer to a read addressed to it, the
    // turnaround's zero (22.2.4.5.7), then the sixteen data bits (22.2.4.5.8).
    bool driving() const {
        if (!answering_) {
            return false;
        }
        if (frame_.field() == MdioFrameDecoder::Field::Turnaround) {
            return frame_.count() == 1 && !config_.noTurnaround;
        }
        return frame_.field() == MdioFrameDecoder::Field::Data;
    }
    bool level() const {
        return frame_.field() == MdioFrameDecoder::Field::Data &&
               ((answer_ >> (15 - frame_.count())) & 1) != 0;
    }
    // Whether it answers the read frame under way, and with what.
    bool answering() const { return answering_; }
    uint16_t answer() const { return answer_; }
    uint32_t silentCyclesLeft() const { return silentCycles_; }

    // Whether it answers one more read frame (counts the frame when it does).
    bool TakeReadFrame();
    uint32_t readFrames() const { return readFrames_; }
    // Times its registers returned to defaults (held in reset, or control bit 15).
    uint32_t resets() const { return resets_; }
    bool resetting() const { return resetFramesLeft_ != 0; }
    uint32_t resetFramesLeft() const { return resetFramesLeft_; }
    uint32_t ignoredWrites() const { return ignoredWrites_; }

  private:
    PhyConfig config_;
    std::array<uint16_t, 32> resetValues_{};
    std::array<uint16_t, 32> regs_{};
    // Per register, the latching bits that hold an event: a latch-low bit reads 0, a
    // latch-high bit 1, until the register is read.
    std::array<uint16_t, 32> latched_{};
    uint32_t readFrames_ = 0;
    uint32_t resets_ = 0;
    uint32_t resetFramesLeft_ = 0;
    uint32_t ignoredWrites_ = 0;

    MdioFrameDecoder frame_;
    bool held_ = false;
    uint32_t silentCycles_ = 0;
    bool answering_ = false;
    uint16_t answer_ = 0;
};

}  // namespace sim
