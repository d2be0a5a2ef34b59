// The clause 22 management bus of one adapter: a frame decoder clocked by rising edges of
// the management clock, one state per frame field, and the PHYs on the bus.  A PHY drives
// the data line only in answer to a well-formed read frame addressed to it, and changes
// what it drives only at a rising edge.  The decoder also counts every way the station
// breaks the line discipline (see MdioViolations).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/config.h"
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
    void Change(uint8_t lines) {
        const uint8_t moved = lines ^ lines_;
        lines_ = lines;
        if ((moved & lines & kClock) != 0) {
            // IEEE 802.3 22.3.4: data from the station has setup and hold time around MDC
            // rising (the falling edge has none).  The output moved: its enable, or the
            // data bit while enabled.
            if (((moved | ((moved << 1) & lines)) & kDrive) != 0) {
                ++violations_.clockWithData;
                Wire();
            }
            RisingEdge();
            return;
        }
        if ((moved & (kData | kDrive)) != 0) {
            Wire();
        }
        CheckOwnership();
    }
    // A write that leaves both lines as they were.
    void Unchanged() { CheckOwnership(); }
    // The PHYs' reset input asserted: registers at defaults, decoder idle, nothing driven.
    // Taking effect once per assertion; Release ends it.
    void HoldReset() {
        if (!held_) {
            Hold();
        }
    }
    void Release() { held_ = false; }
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

    void Hold();
    // IEEE 802.3 22.2.4.5.7 and 22.2.4.5.8: in a read the station releases MDIO for the
    // turnaround, whose second bit and the data that follows the PHY drives.
    void CheckOwnership() {
        if ((lines_ & kDrive) != 0 && field_ == Field::ReadAnswer && count_ >= 1) {
            ++violations_.drivenWhilePhyOwns;
        }
    }
    void Wire() { line_.Set(line()); }
    static constexpr unsigned kPreambleOnes = 32;
    static constexpr unsigned kAnswerEdges = 18;  // R+1 turnaround 0, R+2..R+17 data, R+18 release
    // A rising edge of MDC: the frame decoder takes the line as it stands.  Most edges
    // shift one bit into the field being received; a field's end takes FieldEnd.
    void RisingEdge() {
        const unsigned bit = line() ? 1 : 0;
        if (!held_ && !Shift(bit)) {
            FieldEnd(bit);
        }
        CheckOwnership();
    }
    // A bit inside a field: true when taken; false, with nothing changed, at a field's end.
    bool Shift(unsigned bit) {
        switch (field_) {
            case Field::Preamble:
                if (bit) {
                    ++ones_;
                } else if (ones_ >= kPreambleOnes) {
                    field_ = Field::Start;  // the first start bit, 0
                } else {
                    ones_ = 0;
                }
                return true;
            case Field::Start:
                if (!bit) {
                    return false;  // no frame after all
                }
                Enter(Field::Opcode, opcode_);
                return true;
            case Field::Opcode:
                return Collect(opcode_, bit, 2);
            case Field::PhyAddress:
                phyAddress_ = (phyAddress_ << 1) | bit;
                if (++count_ == 5) {
                    Enter(Field::RegAddress, regAddress_);
                }
                return true;
            case Field::RegAddress:
                return Collect(regAddress_, bit, 5);
            case Field::ReadAnswer:
                if (count_ + 1 == kAnswerEdges) {
                    return false;
                }
                ++count_;
                AnswerEdge();
                return true;
            case Field::WriteTurnaround:
                // The station drives 1, then 0.
                if (bit != (count_ == 0 ? 1u : 0u)) {
                    turnaroundOk_ = false;
                }
                if (++count_ == 2) {
                    Enter(Field::WriteData, data_);
                }
                return true;
            case Field::WriteData:
                return Collect(data_, bit, 16);
            default:
                return false;
        }
    }
    // The next field begins, with no bit of it yet in the value it fills.
    void Enter(Field next, uint32_t& value) {
        field_ = next;
        count_ = 0;
        value = 0;
    }
    // The bit into a field `bits` long that ends in FieldEnd: false, with nothing changed,
    // for its last bit.
    bool Collect(uint32_t& field, unsigned bit, unsigned bits) {
        if (count_ + 1 == bits) {
            return false;
        }
        field = (field << 1) | bit;
        ++count_;
        return true;
    }
    void FieldEnd(unsigned bit);
    // What the answering PHYs put on the line at the edge count_ after R.
    void AnswerEdge() {
        driving_ = false;
        level_ = true;
        for (size_t i = 0; i < answering_.size(); ++i) {
            if (count_ == 1 && answering_[i]->config().noTurnaround) {
                continue;
            }
            const bool bit = count_ == 1 ? false : ((answers_[i] >> (17 - count_)) & 1) != 0;
            driving_ = true;
            level_ = level_ && bit;
        }
        Wire();
    }
    void EndFrame();
    void Restart();

    std::vector<Phy> phys_;
    bool idleLevel_;
    WiredBit line_;
    bool held_ = false;
    uint8_t lines_ = 0;  // the station's lines: kClock, kDrive, kData
    bool driving_ = false;
    bool level_ = true;

    Field field_ = Field::Preamble;
    unsigned ones_ = 0;   // consecutive ones seen in the preamble
    unsigned count_ = 0;  // bits of the current field (edges since R in a read answer)
    uint32_t opcode_ = 0;
    uint32_t phyAddress_ = 0;
    uint32_t regAddress_ = 0;
    uint32_t data_ = 0;
    bool turnaroundOk_ = false;
    std::vector<Phy*> answering_;  // every PHY answering the read frame
    std::vector<uint16_t> answers_;
    uint32_t readFrames_ = 0;
    uint32_t writeFrames_ = 0;
    MdioViolations violations_;
    Observations* record_ = nullptr;
};

}  // namespace sim
