// A two-wire (I2C) bus seen from a target device: the clock and data line levels in, the
// target's open-drain data output out.  The decoder turns level changes into start and stop
// conditions, bits sampled on rising clock edges, and bytes with their acknowledge clock;
// the target behind it works in whole bytes.  The target's output changes tAA after the
// falling clock edge that calls for it, in machine time.  The decoder also counts every way
// the controller breaks the line discipline (see LineViolations) and every clock rise that
// comes before the target's output is valid.
#pragma once

#include <cstdint>

#include "sim/access_clock.h"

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

    // target null: nothing on the bus, nothing ever acknowledges.  outputDelay: the target's
    // tAA in port accesses of `clock` (0: its output changes with the falling edge).
    I2cLines(I2cTarget* target, uint32_t outputDelay, const AccessClock& clock)
        : target_(target), delay_(outputDelay), clock_(clock) {}

    // One write by the controller that moved a bit of this bus.  A change of the clock and
    // of the data output at once is counted, and then taken in the order a correct master
    // means: a falling clock before the data change, a rising one after it.  A write that
    // moves no line (the data bit while released) makes no edge: only the ownership check
    // runs.
    void Change(uint8_t lines);
    // A write that leaves both lines as they were.
    void Unchanged() { CheckOwnership(); }

    bool clock() const { return (lines_ & kClock) != 0; }
    // The data line now: wired AND of the controller and the target.
    bool data() const { return master_ && TargetLevelAt(clock_.now); }
    // The target pulls the line low at machine time `at` (this access or an earlier one,
    // with no write to the bus since).
    bool TargetDrivingAt(uint64_t at) const { return !TargetLevelAt(at); }
    const LineViolations& violations() const { return violations_; }
    // Rising clock edges that came while the target's new output was not yet valid.
    uint64_t timingViolations() const { return timingViolations_; }

  private:
    enum class Phase { Idle, Receive, AckOut, Transmit, AckIn };

    // 24C02 datasheets, tAA (clock low to data out valid): at most 0.9 us at 5 V, 3.5 to
    // 4.5 us on low-voltage parts.  Until then the line holds the old output; the new one
    // comes at tAA whatever the clock does meanwhile.
    bool TargetLevelAt(uint64_t at) const { return at >= validAt_ ? targetNew_ : targetOld_; }
    // The target's output from this falling edge on: valid tAA later.
    void Output(bool out) {
        targetOld_ = TargetLevelAt(clock_.now);
        targetNew_ = out;
        validAt_ = clock_.now + delay_;
    }
    // The target lets go of the line at once.
    void Release() {
        targetOld_ = targetNew_ = true;
        validAt_ = 0;
    }

    void ClockFell();
    void DataChangedWhileClockHigh(bool before);
    void CheckOwnership() {
        if ((lines_ & (kClock | kDrive)) == (kClock | kDrive) && TargetOwnsBit()) {
            ++violations_.drivenWhileTargetOwns;
        }
    }
    bool ConditionAllowed() const;
    // UM10204 3.1.6: the receiver drives the acknowledge clock, the transmitter the data bits.
    bool TargetOwnsBit() const { return phase_ == Phase::AckOut || phase_ == Phase::Transmit; }

    I2cTarget* target_;
    uint32_t delay_;
    const AccessClock& clock_;
    uint8_t lines_ = 0;   // the controller's lines: kClock, kDrive, kData
    bool master_ = true;  // the controller's output level: false only while driving 0
    // The target's output (true: released): targetNew_ from machine time validAt_ on,
    // targetOld_ before.
    bool targetOld_ = true;
    bool targetNew_ = true;
    uint64_t validAt_ = 0;
    Phase phase_ = Phase::Idle;
    bool acked_ = false;      // the byte in its acknowledge clock was acknowledged
    bool selecting_ = false;  // the byte being received is the select byte
    bool reading_ = false;    // an acknowledged read select
    bool masterAck_ = false;
    unsigned bits_ = 0;
    uint8_t shift_ = 0;
    LineViolations violations_;
    uint64_t timingViolations_ = 0;
};

}  // namespace sim
