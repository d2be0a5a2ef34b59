// A 256-byte two-wire EEPROM of the 24C02 kind, with its address pins tied low: select
// 0xA0 to write, 0xA1 to read.  Its write-protect pin is tied high: data bytes written
// after a word address are acknowledged and dropped, and counted, since nothing on the
// adapter's side should ever write its EEPROM.
#pragma once

#include <array>
#include <cstdint>

#include "sim/i2c_lines.h"
#include "sim/observations.h"

namespace sim {

class Eeprom24c02 : public I2cTarget {
  public:
    // silentAfter: after that many acknowledges it neither acknowledges nor drives again
    // (0: never falls silent).
    Eeprom24c02(const std::array<uint8_t, 256>& contents, uint32_t silentAfter);

    void Start() override;
    void Stop() override;
    bool Select(uint8_t select) override;
    bool Receive(uint8_t byte) override;
    void Acknowledged() override;
    uint8_t Transmit() override;

    uint8_t pointer() const { return pointer_; }
    uint32_t acksGiven() const { return acks_; }
    // Data bytes received after a word address, acknowledged or not.
    uint32_t writes() const { return writes_; }
    const std::array<uint8_t, 256>& contents() const { return memory_; }
    void Observe(Observations* record) { record_ = record; }

  private:
    bool Ack();

    enum class State { Idle, WordAddress, WriteData, Read };

    std::array<uint8_t, 256> memory_;
    uint32_t silentAfter_;
    uint32_t acks_ = 0;
    uint32_t writes_ = 0;
    State state_ = State::Idle;
    uint8_t pointer_ = 0;
    bool addressPending_ = false;
    uint8_t pendingAddress_ = 0;
    Observations* record_ = nullptr;
};

}  // namespace sim
