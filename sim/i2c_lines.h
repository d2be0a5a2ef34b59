// A two-wire (I2C) bus seen from a target device: the clock and data line levels in, the
// target's open-drain data output out.  The decoder turns level changes into start and stop
// conditions, bits sampled on rising clock edges, and bytes with their acknowledge clock;
// the target behind it works in whole bytes.  It also counts every way the controller
// breaks the line discipline (see LineViolations).
#pragma once

#include <cstdint>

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
    // target null: nothing on the bus, nothing ever acknowledges.  outputDelay: port
    // accesses after a falling clock edge before the target's new output reaches the line
    // (0: at once); a rising edge that comes sooner brings it out first.
    I2cLines(I2cTarget* target, uint32_t outputDelay) : target_(target), delay_(outputDelay) {}

    // One write by the controller that moved a bit of this bus: the clock it drives and its
    // data output (driving `data` while `drive` is set, released otherwise).  A change of
    // both at once is counted, and then taken in the order a correct master means: a
    // falling clock before the data change, a rising one after it.  A write that moves no
    // line (the data bit while released) makes no edge: only the ownership check runs.
    void Change(bool clock, bool drive, bool data) {
        const bool level = !drive || data;
        if (clock == clock_) {
            if (clock) {
                ChangeWhileClockHigh(drive, level);
                return;
            }
            master_ = level;  // with the clock low: no condition, and the line is the master's
            drive_ = drive;
            return;
        }
        // UM10204 3.1.3: the data line changes only while SCL is low, never with its edges.
        if (drive != drive_ || (drive && level != master_)) {
            ++violations_.clockWithData;
        }
        // The data change comes while the clock is low, after a falling edge or before a
        // rising one, so it makes no start or stop.
        master_ = level;
        drive_ = drive;
        if (!clock) {
            clock_ = false;
            ClockFell();
            return;  // the clock is low: the controller breaks no ownership
        }
        ApplyPending();  // whatever the target was changing is on the line before the edge
        clock_ = true;
        ClockRose();
        CheckOwnership();
    }
    // A write that leaves both lines as they were.
    void Unchanged() { CheckOwnership(); }
    // One port access to the adapter has passed: the time the target's output takes.  It
    // counts only while an output change is on its way.  True: the change reached the line
    // now.
    bool Tick() {
        if (pending_ && --pendingLeft_ == 0) {
            ApplyPending();
            return true;
        }
        return false;
    }

    // An output change is on its way to the line: the next port accesses count.
    bool pending() const { return pending_; }
    bool clock() const { return clock_; }
    // The data line: wired AND of the controller and the target.
    bool data() const { return master_ && target_out_; }
    bool targetDriving() const { return !target_out_; }
    const LineViolations& violations() const { return violations_; }

  private:
    enum class Phase { Idle, Receive, AckOut, Transmit, AckIn };

    void CheckOwnership() {
        if (clock_ && drive_ && TargetOwnsBit()) {
            ++violations_.drivenWhileTargetOwns;
        }
    }
    void ChangeWhileClockHigh(bool drive, bool level);
    void DataChanged(bool before);
    void ClockRose() {
        if (phase_ == Phase::Receive) {
            shift_ = static_cast<uint8_t>((shift_ << 1) | (data() ? 1 : 0));
            ++bits_;
        } else if (phase_ == Phase::AckIn) {
            masterAck_ = !data();
        }
    }
    void ClockFell();
    // The target's output from the next falling edge on: out after the output delay.
    void Output(bool out);
    void ApplyPending() {
        if (pending_) {
            target_out_ = pendingOut_;
            pending_ = false;
        }
    }
    bool ConditionAllowed() const;
    // UM10204 3.1.6: the receiver drives the acknowledge clock, the transmitter the data bits.
    bool TargetOwnsBit() const { return phase_ == Phase::AckOut || phase_ == Phase::Transmit; }

    I2cTarget* target_;
    uint32_t delay_;
    bool clock_ = false;
    bool master_ = true;      // the controller's output level: false only while driving 0
    bool drive_ = false;      // the controller's drive enable
    bool target_out_ = true;  // true: released
    bool pending_ = false;    // an output change on its way to the line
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
