// A clause 22 PHY as data: its register file, its reset in progress and the faults it is
// configured with.
#pragma once

#include <array>
#include <cstdint>

#include "sim/config.h"

namespace sim {

class Phy {
  public:
    explicit Phy(const PhyConfig& config);

    uint8_t address() const { return config_.address; }
    const PhyConfig& config() const { return config_; }
    // Whether a frame to this management address is for it: its own address, and with
    // the broadcast option address 0 too.
    bool Answers(unsigned address) const;

    // Registers to their power-on values (control as configured, status, identifier).
    void Reset();
    // Control bit 15 reads 1 while a reset is in progress.
    uint16_t Read(unsigned reg) const;
    // Status and identifier registers are read-only; control bit 15 starts a reset that
    // lasts the configured number of frames and returns every register, control included,
    // to its power-on value; while it is in progress every write is ignored.
    void Write(unsigned reg, uint16_t value);
    // A management frame on the bus (to any address) has ended.
    void FrameEnded();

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
    std::array<uint16_t, 32> regs_{};
    uint32_t readFrames_ = 0;
    uint32_t resets_ = 0;
    uint32_t resetFramesLeft_ = 0;
    uint32_t ignoredWrites_ = 0;
};

}  // namespace sim
