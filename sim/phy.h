// A clause 22 PHY as data: its register file and the faults it is configured with.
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

    // Registers to their power-on values (control as configured, status, identifier).
    void Reset();
    uint16_t Read(unsigned reg) const { return regs_[reg & 31]; }
    // Status and identifier registers are read-only; control bit 15 resets the PHY and
    // clears itself, the other bits written to control are kept.
    void Write(unsigned reg, uint16_t value);

    // Whether it answers one more read frame (counts the frame when it does).
    bool TakeReadFrame();
    uint32_t readFrames() const { return readFrames_; }
    // Times its registers returned to defaults (held in reset, or control bit 15).
    uint32_t resets() const { return resets_; }

  private:
    PhyConfig config_;
    std::array<uint16_t, 32> regs_{};
    uint32_t readFrames_ = 0;
    uint32_t resets_ = 0;
};

}  // namespace sim
