#include "sim/mdio_frame.h"

namespace sim {

void MdioFrameDecoder::Restart() {
    field_ = Field::Preamble;
    ones_ = 0;
    count_ = 0;
}

void MdioFrameDecoder::Enter(Field next) {
    field_ = next;
    count_ = 0;
}

MdioFrameDecoder::Event MdioFrameDecoder::Take(unsigned bit) {
    switch (field_) {
        case Field::Preamble:
            // 22.2.4.5.2: 32 contiguous ones on 32 cycles of MDC.
            if (bit != 0) {
                ones_ += ones_ < kPreambleOnes ? 1 : 0;
            } else if (ones_ == kPreambleOnes) {
                // 22.2.4.5.3: the start's first bit, 0.  A frame begins, its fields empty.
                Enter(Field::Start);
                opcode_ = phyAddress_ = regAddress_ = data_ = 0;
                turnaroundOk_ = true;
            } else {
                ones_ = 0;
            }
            return Event::None;
        case Field::Start:
            if (bit == 0) {
                Restart();
            } else {
                Enter(Field::Opcode);
            }
            return Event::None;
        case Field::Opcode:  // 22.2.4.5.4
            opcode_ = (opcode_ << 1) | bit;
            if (++count_ == 2) {
                if (opcode_ == kOpRead || opcode_ == kOpWrite) {
                    Enter(Field::PhyAddress);
                } else {
                    Restart();
                }
            }
            return Event::None;
        case Field::PhyAddress:  // 22.2.4.5.5
            phyAddress_ = (phyAddress_ << 1) | bit;
            if (++count_ == 5) {
                Enter(Field::RegAddress);
            }
            return Event::None;
        case Field::RegAddress:  // 22.2.4.5.6
            regAddress_ = (regAddress_ << 1) | bit;
            if (++count_ < 5) {
                return Event::None;
            }
            Enter(Field::Turnaround);
            return Event::Addressed;
        case Field::Turnaround:  // 22.2.4.5.7
            if (write() && bit != (count_ == 0 ? 1u : 0u)) {
                turnaroundOk_ = false;
            }
            if (++count_ == 2) {
                Enter(Field::Data);
            }
            return Event::None;
        case Field::Data:  // 22.2.4.5.8
            data_ = (data_ << 1) | bit;
            if (++count_ < 16) {
                return Event::None;
            }
            Restart();
            return Event::Ended;
    }
    return Event::None;
}

}  // namespace sim
