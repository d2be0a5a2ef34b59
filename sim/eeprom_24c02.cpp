#include "sim/eeprom_24c02.h"

namespace sim {

namespace {
constexpr uint8_t kSelectWrite = 0xA0;
constexpr uint8_t kSelectRead = 0xA1;
constexpr unsigned kPageSize = 8;
}  // namespace

Eeprom24c02::Eeprom24c02(const std::array<uint8_t, 256>& contents, uint32_t silentAfter)
    : memory_(contents), silentAfter_(silentAfter) {}

bool Eeprom24c02::Ack() {
    if (silentAfter_ != 0 && acks_ >= silentAfter_) {
        return false;
    }
    ++acks_;
    return true;
}

void Eeprom24c02::Start() {
    state_ = State::Idle;
    addressPending_ = false;
}

void Eeprom24c02::Stop() {
    state_ = State::Idle;
    addressPending_ = false;
}

bool Eeprom24c02::Select(uint8_t select) {
    bool ours = select == kSelectWrite || select == kSelectRead;
    bool acked = ours && Ack();
    if (record_) {
        record_->Add({EepromEvent::Kind::Select, select, 0, acked});
    }
    if (!acked) {
        state_ = State::Idle;
        return false;
    }
    state_ = select == kSelectRead ? State::Read : State::WordAddress;
    return true;
}

bool Eeprom24c02::Receive(uint8_t byte) {
    switch (state_) {
        case State::WordAddress: {
            bool acked = Ack();
            if (record_) {
                record_->Add({EepromEvent::Kind::WordAddress, byte, 0, acked});
            }
            if (!acked) {
                return false;
            }
            pendingAddress_ = byte;
            addressPending_ = true;
            return true;
        }
        case State::WriteData: {
            // Counted whether or not it is acknowledged: whoever sent it meant to write.
            bool acked = Ack();
            ++writes_;
            if (record_) {
                record_->Add({EepromEvent::Kind::Write, byte, pointer_, acked});
            }
            if (!acked) {
                return false;
            }
            // Write-protected: the byte is dropped, the counter moves on within its page.
            unsigned page = pointer_ & ~(kPageSize - 1);
            pointer_ = static_cast<uint8_t>(page | ((pointer_ + 1) & (kPageSize - 1)));
            return true;
        }
        default:
            return false;
    }
}

void Eeprom24c02::Acknowledged() {
    if (addressPending_) {
        pointer_ = pendingAddress_;
        addressPending_ = false;
        state_ = State::WriteData;
    }
}

uint8_t Eeprom24c02::Transmit() {
    if (silentAfter_ != 0 && acks_ >= silentAfter_) {
        return 0xFF;  // silent: leaves the line released
    }
    uint8_t byte = memory_[pointer_];
    if (record_) {
        record_->Add({EepromEvent::Kind::Data, byte, pointer_, true});
    }
    pointer_ = static_cast<uint8_t>(pointer_ + 1);
    return byte;
}

}  // namespace sim
