// A two-wire (I2C) bus seen from a target device: the clock and data line levels in, the
// target's open-drain data output out.  The decoder turns level changes into start and stop
// conditions, bits sampled on rising clock edges, and bytes with their acknowledge clock;
// the target behind it works in whole bytes.  It also counts every way the controller
// breaks the line discipline (see LineViolations).
#pragma once

#include <array>
#include <cstdint>

#include "sim/wired_bit.h"

namespace sim {

// A target on the bus, addressed by its select byte.
class I2cTarget {
  public:
    virtual ~I2cTarget() = default;
    virtual void Start() = 0;  // start or repeated start
    virtual void Stop() = 0;
    // The byte after a start; true acknowledges it.  Bit 0 set: the master reads next.
    virtual bool Select(uint8_t select) = 0;
    // A byte the master wrote after an acknowledged write select; true acknowledges it.
    virtual bool Receive(uint8_t byte) = 0;
    // The acknowledge clock of a received byte (or of the select) has ended.
    virtual void Acknowledged() = 0;
    // The next byte to shift out to a reading master.
    virtual uint8_t Transmit() = 0;
};

// Breaches of the line discipline by the controller (the master), counted per write.
struct LineViolations {
    // A start or stop (data moving while the clock is high) anywhere but in place of the
    // first bit of a byte or on an idle bus: inside a byte or during an acknowledge clock.
    uint64_t conditionInsideByte = 0;
    // Clock and the controller's data output (driven 0, driven 1, released) moved in one
    // write: the order of the two edges on the wires is undefined.
    uint64_t clockWithData = 0;
    // The controller drives the data line while the clock is high in a bit the target
    // sends: an acknowledge clock of a byte it receives, or a data bit it transmits.
    uint64_t drivenWhileTargetOwns = 0;

    uint64_t total() const { return conditionInsideByte + clockWithData + drivenWhileTargetOwns; }
};

class I2cLines {
  public:
    // The controller's lines, as Change takes them: its clock and its data output, which
    // drives the data bit while the drive enable is set and is released otherwise.
    static constexpr uint8_t kData = 0x01;
    static constexpr uint8_t kDrive = 0x02;
    static constexpr uint8_t kClock = 0x04;

    // target null: nothing on the bus, nothing ever acknowledges.  outputDelay: port
    // accesses after a falling clock edge before the target's new output reaches the line
    // (0: at once); a rising edge that comes sooner brings it out first.  line: where the
    // data line's level is read; pending: where the decoder keeps whether an output change
    // is on its way (the accesses count only then).
    I2cLines(I2cTarget* target, uint32_t outputDelay, WiredBit line, bool& pending)
        : target_(target), delay_(outputDelay), line_(line), pending_(pending) {}

    // One write by the controller that moved a bit of this bus.  A change of the clock and
    // of the data output at once is counted, and then taken in the order a correct master
    // means: a falling clock before the data change, a rising one after it.  A write that
    // moves no line (the data bit while released) makes no edge: only the ownership check
    // runs.
    void Change(uint8_t lines) {
        const uint8_t t = kTransitions[lines_ * 8u + lines];
        lines_ = lines;
        const bool level = (t & kLevel) != 0;
        const uint8_t edge = t & kEdge;
        if (edge == kClockLow) {
            SetMaster(level);  // no condition, no ownership to break
            return;
        }
        if (edge == kClockHigh) {
            ChangeWhileClockHigh(level);
            return;
        }
        CountClockWithData(t);
        SetMaster(level);
        if (edge == kFall) {
            ClockFallen();
            return;  // the clock is low: the controller breaks no ownership
        }
        ApplyPending();  // whatever the target was changing is on the line before the edge
        ClockRose();
        CheckOwnership();
    }
    // A write that leaves both lines as they were.
    void Unchanged() { CheckOwnership(); }
    // One port access to the adapter has passed: the time the target's output takes.  It
    // counts only while an output change is on its way.
    void Tick() {
        if (pending_) {
            TickPending();
        }
    }
    // The same, an output change known to be on its way.
    void TickPending() {
        if (--pendingLeft_ == 0) {
            target_out_ = pendingOut_;
            pending_ = false;
            Wire();
        }
    }

    bool clock() const { return (lines_ & kClock) != 0; }
    // The data line: wired AND of the controller and the target.
    bool data() const { return master_ && target_out_; }
    bool targetDriving() const { return !target_out_; }
    const LineViolations& violations() const { return violations_; }

  private:
    enum class Phase { Idle, Receive, AckOut, Transmit, AckIn };

    // What a write does, by the lines before and after it: the clock's edge (or where it
    // rests), whether the data output moved with an edge, the output level after it.
    static constexpr uint8_t kClockLow = 0, kClockHigh = 1, kFall = 2, kRise = 3, kEdge = 3;
    static constexpr uint8_t kOutputMoved = 4, kLevel = 8;
    static constexpr std::array<uint8_t, 64> kTransitions = [] {
        std::array<uint8_t, 64> t{};
        for (unsigned before = 0; before < 8; ++before) {
            for (unsigned after = 0; after < 8; ++after) {
                const unsigned moved = before ^ after;
                uint8_t v = (after & kClock) == 0 ? kClockLow : kClockHigh;
                if ((moved & kClock) != 0) {
                    v = (after & kClock) != 0 ? kRise : kFall;
                    // The output moved: its enable, or the data bit while enabled.
                    if ((moved & kDrive) != 0 || ((moved & kData) != 0 && (after & kDrive) != 0)) {
                        v |= kOutputMoved;
                    }
                }
                if ((after & kDrive) == 0 || (after & kData) != 0) {
                    v |= kLevel;
                }
                t[before * 8 + after] = v;
            }
        }
        return t;
    }();
    // UM10204 3.1.3: the data line changes only while SCL is low, never with its edges.  The
    // data change then comes while the clock is low, after a falling edge or before a
    // rising one, so it makes no start or stop.
    void CountClockWithData(uint8_t transition) {
        if ((transition & kOutputMoved) != 0) {
            ++violations_.clockWithData;
        }
    }

    void CheckOwnership() {
        if ((lines_ & (kClock | kDrive)) == (kClock | kDrive) && TargetOwnsBit()) {
            ++violations_.drivenWhileTargetOwns;
        }
    }
    void SetMaster(bool level) {
        if (level != master_) {
            master_ = level;
            Wire();
        }
    }
    void Wire() { line_.Set(data()); }
    void ChangeWhileClockHigh(bool level);
    void DataChanged(bool before);
    void ClockRose() {
        if (phase_ == Phase::Receive) {
            shift_ = static_cast<uint8_t>((shift_ << 1) | (data() ? 1 : 0));
            ++bits_;
        } else if (phase_ == Phase::AckIn) {
            masterAck_ = !data();
        }
    }
    // The target changes its output only at a falling edge.  Inside a byte it has nothing
    // to do (receiving) or shifts out its next bit (transmitting); the ends of a byte take
    // ClockFell.
    void ClockFallen() {
        if (phase_ == Phase::Receive && bits_ < 8) {
            return;
        }
        if (phase_ == Phase::Transmit && bits_ < 7) {
            ++bits_;
            Output(((shift_ << bits_) & 0x80) != 0);
            return;
        }
        ClockFell();
    }
    void ClockFell();
    // 24C02 datasheet, tAA: data out becomes valid up to 4.5 us after SCL falls, i.e. one
    // port access or several; until then the line holds the old level.  The target's
    // output from this falling edge on: out after the output delay.
    void Output(bool out) {
        if (delay_ == 0) {
            target_out_ = out;
            pending_ = false;
            Wire();
            return;
        }
        pending_ = true;
        pendingOut_ = out;
        pendingLeft_ = delay_;
    }
    void ApplyPending() {
        if (pending_) {
            target_out_ = pendingOut_;
            pending_ = false;
            Wire();
        }
    }
    bool ConditionAllowed() const;
    // UM10204 3.1.6: the receiver drives the acknowledge clock, the transmitter the data bits.
    bool TargetOwnsBit() const { return phase_ == Phase::AckOut || phase_ == Phase::Transmit; }

    I2cTarget* target_;
    uint32_t delay_;
    WiredBit line_;
    bool& pending_;           // an output change on its way to the line
    uint8_t lines_ = 0;       // the controller's lines: kClock, kDrive, kData
    bool master_ = true;      // the controller's output level: false only while driving 0
    bool target_out_ = true;  // true: released
    bool pendingOut_ = true;
    uint32_t pendingLeft_ = 0;  // port accesses until it reaches the line
    Phase phase_ = Phase::Idle;
    bool acked_ = false;      // the byte in its acknowledge clock was acknowledged
    bool selecting_ = false;  // the byte being received is the select byte
    bool reading_ = false;    // an acknowledged read select
    bool masterAck_ = false;
    unsigned bits_ = 0;
    uint8_t shift_ = 0;
    LineViolations violations_;
};

}  // namespace sim
