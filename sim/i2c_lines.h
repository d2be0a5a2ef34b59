// A two-wire (I2C) bus seen from a target device: the clock and data line levels in, the
// target's open-drain data output out.  The decoder turns level changes into start and stop
// conditions, bits sampled on rising clock edges, and bytes with their acknowledge clock;
// the target behind it works in whole bytes.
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

class I2cLines {
  public:
    // target null: nothing on the bus, nothing ever acknowledges.
    explicit I2cLines(I2cTarget* target) : target_(target) {}

    // The controller's side: the clock it drives and the data level it drives (1 when it
    // releases the line).  A change of both at once is taken in the order a correct
    // master means: a falling clock before the data change, a rising one after it.
    void Drive(bool clock, bool data);

    bool clock() const { return clock_; }
    // The data line: wired AND of the controller and the target.
    bool data() const { return master_ && target_out_; }
    bool targetDriving() const { return !target_out_; }

  private:
    enum class Phase { Idle, Receive, AckOut, Transmit, AckIn };

    void DataChanged(bool before);
    void ClockRose();
    void ClockFell();
    void Release() { target_out_ = true; }

    I2cTarget* target_;
    bool clock_ = false;
    bool master_ = true;
    bool target_out_ = true;  // true: released
    Phase phase_ = Phase::Idle;
    bool selecting_ = false;  // the byte being received is the select byte
    bool reading_ = false;    // an acknowledged read select
    bool masterAck_ = false;
    unsigned bits_ = 0;
    uint8_t shift_ = 0;
};

}  // namespace sim
