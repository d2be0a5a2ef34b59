#include "sim/i2c_lines.h"

namespace sim {

void I2cLines::Drive(bool clock, bool data) {
    if (clock_ && !clock) {
        clock_ = false;
        ClockFell();
    }
    bool before = this->data();
    master_ = data;
    DataChanged(before);
    if (!clock_ && clock) {
        clock_ = true;
        ClockRose();
    }
}

void I2cLines::DataChanged(bool before) {
    bool now = data();
    if (!clock_ || now == before) {
        return;
    }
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

void I2cLines::ClockRose() {
    switch (phase_) {
        case Phase::Receive:
            shift_ = static_cast<uint8_t>((shift_ << 1) | (data() ? 1 : 0));
            ++bits_;
            break;
        case Phase::AckIn:
            masterAck_ = !data();
            break;
        default:
            break;
    }
}

// The target changes its output only here, while the clock is low.
void I2cLines::ClockFell() {
    switch (phase_) {
        case Phase::Receive: {
            if (bits_ < 8) {
                break;
            }
            bool ack = false;
            if (target_) {
                ack = selecting_ ? target_->Select(shift_) : target_->Receive(shift_);
            }
            if (!ack) {
                phase_ = Phase::Idle;  // not for this target; wait for the next start
                break;
            }
            if (selecting_) {
                reading_ = (shift_ & 1) != 0;
            }
            target_out_ = false;  // acknowledge through the ninth clock
            phase_ = Phase::AckOut;
            break;
        }
        case Phase::AckOut:
            Release();
            target_->Acknowledged();
            selecting_ = false;
            bits_ = 0;
            shift_ = 0;
            if (reading_) {
                shift_ = target_->Transmit();
                target_out_ = (shift_ & 0x80) != 0;
                phase_ = Phase::Transmit;
            } else {
                phase_ = Phase::Receive;
            }
            break;
        case Phase::Transmit:
            ++bits_;
            if (bits_ < 8) {
                target_out_ = ((shift_ << bits_) & 0x80) != 0;
            } else {
                Release();
                masterAck_ = false;
                phase_ = Phase::AckIn;
            }
            break;
        case Phase::AckIn:
            if (masterAck_) {
                bits_ = 0;
                shift_ = target_->Transmit();
                target_out_ = (shift_ & 0x80) != 0;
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
