#include "sim/i2c_lines.h"

namespace sim {

void I2cLines::Change(uint8_t lines) {
    const uint8_t moved = lines ^ lines_;
    lines_ = lines;
    // The controller's output level: low only while it drives a 0.
    const bool level = (lines & kDrive) == 0 || (lines & kData) != 0;
    if ((moved & kClock) == 0) {
        if (!clock()) {
            master_ = level;  // the data changes while the clock is low: nothing to decode
            return;
        }
        const bool before = data();
        master_ = level;
        DataChangedWhileClockHigh(before);
        CheckOwnership();
        return;
    }
    // UM10204 3.1.3: the data line changes only while SCL is low, never with its edges.  The
    // output moved: its enable, or the data bit while enabled.  Taken as meant, the data
    // change comes while the clock is low, after a falling edge or before a rising one, so
    // it makes no start or stop.
    if ((moved & kDrive) != 0 || ((moved & kData) != 0 && (lines & kDrive) != 0)) {
        ++violations_.clockWithData;
    }
    master_ = level;
    if (!clock()) {
        ClockFell();  // the clock is low: the controller breaks no ownership
        return;
    }
    // The rising edge: the target samples the master's bits and its acknowledge of a byte
    // read.  A rise while the target's new output is not yet valid (the clock was low for
    // less than tAA) is counted; the output still comes at tAA.
    if (clock_.now < validAt_) {
        ++timingViolations_;
    }
    if (phase_ == Phase::Receive) {
        shift_ = static_cast<uint8_t>((shift_ << 1) | (data() ? 1 : 0));
        ++bits_;
    } else if (phase_ == Phase::AckIn) {
        masterAck_ = !data();
    }
    CheckOwnership();
}

// UM10204 3.1.3 and 3.1.4: a repeated start or a stop takes the place of the first bit of
// a byte; inside a byte or its acknowledge clock the data line must be stable while SCL is
// high.
bool I2cLines::ConditionAllowed() const {
    return phase_ == Phase::Idle || (phase_ == Phase::Receive && bits_ <= 1);
}

// The data line moved while the clock stays high: a start or a stop.
void I2cLines::DataChangedWhileClockHigh(bool before) {
    const bool now = data();
    if (now == before) {
        return;
    }
    if (!ConditionAllowed()) {
        ++violations_.conditionInsideByte;
    }
    // A start or stop ends whatever the target was sending; it was releasing the line, or
    // the line could not have moved.
    Release();
    if (!now) {  // start (or repeated start): data falls while the clock is high
        phase_ = Phase::Receive;
        selecting_ = true;
        reading_ = false;
        bits_ = 0;
        shift_ = 0;
        if (target_) {
            target_->Start();
        }
    } else {  // stop: data rises while the clock is high
        phase_ = Phase::Idle;
        if (target_) {
            target_->Stop();
        }
    }
}

// The target changes its output only here, while the clock is low.
void I2cLines::ClockFell() {
    switch (phase_) {
        case Phase::Receive: {
            if (bits_ < 8) {
                break;
            }
            acked_ = false;
            if (target_) {
                acked_ = selecting_ ? target_->Select(shift_) : target_->Receive(shift_);
            }
            if (acked_ && selecting_) {
                reading_ = (shift_ & 1) != 0;
            }
            // The ninth clock belongs to the target, acknowledging or not.
            Output(!acked_);
            phase_ = Phase::AckOut;
            break;
        }
        case Phase::AckOut:
            if (!acked_) {
                Output(true);
                phase_ = Phase::Idle;  // not for this target; wait for the next start
                break;
            }
            target_->Acknowledged();
            selecting_ = false;
            bits_ = 0;
            shift_ = 0;
            if (reading_) {
                shift_ = target_->Transmit();
                Output((shift_ & 0x80) != 0);
                phase_ = Phase::Transmit;
            } else {
                Output(true);
                phase_ = Phase::Receive;
            }
            break;
        case Phase::Transmit:
            ++bits_;
            if (bits_ < 8) {
                Output(((shift_ << bits_) & 0x80) != 0);
            } else {
                Output(true);
                masterAck_ = false;
                phase_ = Phase::AckIn;
            }
            break;
        case Phase::AckIn:
            if (masterAck_) {
                bits_ = 0;
                shift_ = target_->Transmit();
                Output((shift_ & 0x80) != 0);
                phase_ = Phase::Transmit;
            } else {
                phase_ = Phase::Idle;  // no acknowledge: the read is over
            }
            break;
        case Phase::Idle:
            break;
    }
}

}  // namespace sim
