// The fields of a clause 22 management frame (IEEE 802.3 22.2.4.5), taken one bit per
// rising edge of MDC: preamble, start, opcode, PHY address, register address, turnaround,
// data.  Every PHY decodes the bus with one of these, as every real PHY has its own
// management interface, and the bus keeps one more to know whose turn it is to drive.
#pragma once

#include <cstdint>

namespace sim {

class MdioFrameDecoder {
  public:
    // The field the bit now on the line belongs to.
    enum class Field : uint8_t {
        Preamble,    // ones; the first 0 after 32 of them is the start's first bit
        Start,       // the start's second bit, 1
        Opcode,      // 10 read, 01 write
        PhyAddress,  // five bits, most significant first
        RegAddress,  // five bits
        Turnaround,  // two bits: a write's 1, 0 from the station; a read's released, then 0
        Data,        // sixteen bits, most significant first
    };
    // What an edge completed.
    enum class Event : uint8_t {
        None,
        Addressed,  // the register address: the frame's opcode and both addresses are known
        Ended,      // the last data bit: a write's data is known, a read's answer is over
    };
    static constexpr unsigned kPreambleOnes = 32;
    static constexpr uint32_t kOpRead = 0b10;
    static constexpr uint32_t kOpWrite = 0b01;

    Event Take(unsigned bit);
    // Back to hunting for a preamble, with no one counted.
    void Restart();

    Field field() const { return field_; }
    unsigned count() const { return count_; }  // bits of the current field taken
    // The frame being decoded, or after Ended the one that ended.
    bool read() const { return opcode_ == kOpRead; }
    bool write() const { return opcode_ == kOpWrite; }
    unsigned phyAddress() const { return phyAddress_; }
    unsigned regAddress() const { return regAddress_; }
    uint16_t data() const { return static_cast<uint16_t>(data_); }
    bool turnaroundOk() const { return turnaroundOk_; }  // a write's: 1, then 0
    // IEEE 802.3 22.2.4.5.7, 22.2.4.5.8: in a read the PHY drives the line from the
    // turnaround's second bit through the sixteen data bits.
    bool PhyOwns() const {
        return read() && (field_ == Field::Data || (field_ == Field::Turnaround && count_ == 1));
    }

  private:
    void Enter(Field next);

    Field field_ = Field::Preamble;
    unsigned ones_ = 0;   // consecutive ones of the preamble, up to kPreambleOnes
    unsigned count_ = 0;  // bits of the current field taken
    uint32_t opcode_ = 0;
    uint32_t phyAddress_ = 0;
    uint32_t regAddress_ = 0;
    uint32_t data_ = 0;
    bool turnaroundOk_ = false;
};

}  // namespace sim
