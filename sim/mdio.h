// The clause 22 management bus of one adapter: a frame decoder clocked by rising edges of
// the management clock, one state per frame field, and the PHYs on the bus.  A PHY drives
// the data line only in answer to a well-formed read frame addressed to it, and changes
// what it drives only at a rising edge.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/config.h"
#include "sim/observations.h"
#include "sim/phy.h"

namespace sim {

class MdioBus {
  public:
    explicit MdioBus(const std::vector<PhyConfig>& phys);

    // One rising clock edge; line is the data line level at the edge (what the PHYs sample).
    void RisingEdge(bool line);
    // The PHYs' reset input asserted: registers at defaults, decoder idle, nothing driven.
    // Taking effect once per assertion; Release ends it.
    void HoldReset();
    void Release() { held_ = false; }
    bool held() const { return held_; }

    bool phyDriving() const { return driving_; }
    bool phyLevel() const { return level_; }

    // The PHY at a management address; with two at one address (a machine-file error the
    // loader reports) the first one answers.
    Phy* Find(unsigned address);
    const std::vector<Phy>& phys() const { return phys_; }

    // Frames decoded so far (well-formed read and write frames, addressed or not).
    uint32_t readFrames() const { return readFrames_; }
    uint32_t writeFrames() const { return writeFrames_; }

    void Observe(Observations* record) { record_ = record; }

  private:
    enum class Field {
        Preamble,
        Start,
        Opcode,
        PhyAddress,
        RegAddress,
        ReadAnswer,
        WriteTurnaround,
        WriteData
    };

    void Restart();

    std::vector<Phy> phys_;
    bool held_ = false;
    bool driving_ = false;
    bool level_ = true;

    Field field_ = Field::Preamble;
    unsigned ones_ = 0;   // consecutive ones seen in the preamble
    unsigned count_ = 0;  // bits of the current field (edges since R in a read answer)
    unsigned opcode_ = 0;
    unsigned phyAddress_ = 0;
    unsigned regAddress_ = 0;
    uint32_t data_ = 0;
    bool turnaroundOk_ = false;
    Phy* answering_ = nullptr;
    uint16_t answer_ = 0;
    uint32_t readFrames_ = 0;
    uint32_t writeFrames_ = 0;
    Observations* record_ = nullptr;
};

}  // namespace sim
