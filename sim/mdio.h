// The clause 22 management bus of one adapter: the station's lines, the PHYs on the bus,
// each decoding the frames itself, and the data line wired between them.  A PHY drives the
// data line only in answer to a well-formed read frame addressed to it, and changes what it
// drives only at a rising edge.  The bus follows the frames as well, to count every way the
// station breaks the line discipline (see MdioViolations).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/config.h"
#include "sim/mdio_frame.h"
#include "sim/observations.h"
#include "sim/phy.h"
#include "sim/wired_bit.h"

namespace sim {

// Breaches of the line discipline by the station, counted per write.  A change of MDIO
// while MDC rests high is no breach: the station sets its bits between cycles.
struct MdioViolations {
    // MDC rose and the station's data output (driven 0, driven 1, released) moved in one
    // write: no setup or hold time around the edge.  A change as MDC falls is none.
    uint64_t clockWithData = 0;
    // The station drives MDIO while a PHY owns it: from the rising edge that begins the
    // turnaround's second bit of a read frame through the sixteen data bits.
    uint64_t drivenWhilePhyOwns = 0;

    uint64_t total() const { return clockWithData + drivenWhilePhyOwns; }
};

class MdioBus {
  public:
    // The station's lines, as Change takes them: MDC and its data output, which drives the
    // data bit while the drive enable is set and is released otherwise.
    static constexpr uint8_t kData = 0x01;
    static constexpr uint8_t kDrive = 0x02;
    static constexpr uint8_t kClock = 0x04;

    // idleLevel: the data line with nothing driving it; line: where its level is read.
    MdioBus(const std::vector<PhyConfig>& phys, bool idleLevel, WiredBit line);

    // One write by the station that moved a bit of this bus.  With the clock and the data
    // output changed at once the data is taken before a rising edge.  A write that moves
    // no line (the data bit while released) makes no edge: only the ownership check runs.
    void Change(uint8_t lines);
    // A write that leaves both lines as they were.
    void Unchanged() { CheckOwnership(); }
    // The PHYs' reset input asserted: registers at defaults, decoders idle, nothing driven.
    // Taking effect once per assertion; Release ends it.
    void HoldReset();
    void Release();
    bool held() const { return held_; }

    // The data line: what the station and the answering PHYs drive, wired so that a 0
    // wins (the line's pull-up gives the idle level when nobody drives).
    bool line() const {
        const bool stationDrive = (lines_ & kDrive) != 0;
        if (!stationDrive && !driving_) {
            return idleLevel_;
        }
        return (!stationDrive || (lines_ & kData) != 0) && (!driving_ || level_);
    }
    bool phyDriving() const { return driving_; }
    bool phyLevel() const { return level_; }
    const MdioViolations& violations() const { return violations_; }

    // The PHY whose own management address this is; with two at one address (a
    // machine-file error the loader reports) the first one.
    Phy* Find(unsigned address);
    const std::vector<Phy>& phys() const { return phys_; }

    // Frames decoded so far (well-formed read and write frames, addressed or not).
    uint32_t readFrames() const { return readFrames_; }
    uint32_t writeFrames() const { return writeFrames_; }

    void Observe(Observations* record) { record_ = record; }

  private:
    // IEEE 802.3 22.2.4.5.7 and 22.2.4.5.8: in a read the station releases MDIO for the
    // turnaround, whose second bit and the data that follows the PHY drives.
    void CheckOwnership() {
        if ((lines_ & kDrive) != 0 && frames_.PhyOwns()) {
            ++violations_.drivenWhilePhyOwns;
        }
    }
    void Wire() { line_.Set(line()); }
    // A rising edge of MDC: every PHY and the bus's own decoder take the line as it stands.
    void RisingEdge();
    // The PHYs' outputs wired together after an edge.
    void Drive();
    void Record(MdioFrameDecoder::Event event);
    // Who drove the line in the read frame under way, for its record.
    void NoteDriving();

    std::vector<Phy> phys_;
    bool idleLevel_;
    WiredBit line_;
    bool held_ = false;
    uint8_t lines_ = 0;  // the station's lines: kClock, kDrive, kData
    bool driving_ = false;
    bool level_ = true;

    MdioFrameDecoder frames_;  // the frames as the PHYs' side of the bus takes them
    uint32_t readFrames_ = 0;
    uint32_t writeFrames_ = 0;
    MdioViolations violations_;
    Observations* record_ = nullptr;
    // The record of the read frame under way (kNoRecord: none), and whether a PHY drove its
    // turnaround's second bit.
    static constexpr size_t kNoRecord = ~size_t{0};
    size_t readRecord_ = kNoRecord;
    bool turnaroundDriven_ = false;
};

}  // namespace sim
