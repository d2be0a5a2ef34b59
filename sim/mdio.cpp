#include "sim/mdio.h"

namespace sim {

namespace {
constexpr unsigned kOpRead = 0b10;
constexpr unsigned kOpWrite = 0b01;
}  // namespace

MdioBus::MdioBus(const std::vector<PhyConfig>& phys, bool idleLevel, WiredBit line)
    : idleLevel_(idleLevel), line_(line) {
    phys_.reserve(phys.size());
    for (const PhyConfig& p : phys) {
        phys_.emplace_back(p);
    }
    answering_.reserve(phys.size());
    answers_.reserve(phys.size());
}

Phy* MdioBus::Find(unsigned address) {
    for (Phy& p : phys_) {
        if (p.address() == (address & 31)) {
            return &p;
        }
    }
    return nullptr;
}

void MdioBus::Restart() {
    field_ = Field::Preamble;
    ones_ = 0;
    count_ = 0;
    answering_.clear();
    answers_.clear();
    driving_ = false;
    level_ = true;
    Wire();
}

void MdioBus::Hold() {
    held_ = true;
    for (Phy& p : phys_) {
        p.Reset();
    }
    Restart();
}

// A frame took its full length: a reset in progress in any PHY counts it.
void MdioBus::EndFrame() {
    for (Phy& p : phys_) {
        p.FrameEnded();
    }
}

// What Shift does not take: a start bit of 0, the last opcode bit, and the end of the
// register address, of a read's answer and of a write's data.
void MdioBus::FieldEnd(unsigned bit) {
    switch (field_) {
        case Field::Start:  // a start bit of 0: no frame after all
            Restart();
            break;
        case Field::Opcode:  // its second bit
            opcode_ = (opcode_ << 1) | bit;
            if (opcode_ != kOpRead && opcode_ != kOpWrite) {
                Restart();
                break;
            }
            Enter(Field::PhyAddress, phyAddress_);
            break;
        case Field::RegAddress:
            regAddress_ = (regAddress_ << 1) | bit;
            count_ = 0;
            if (opcode_ == kOpRead) {
                ++readFrames_;
                field_ = Field::ReadAnswer;
                for (Phy& p : phys_) {
                    if (p.Answers(phyAddress_) && p.TakeReadFrame()) {
                        answering_.push_back(&p);
                        answers_.push_back(p.Read(regAddress_));
                    }
                }
                if (record_) {
                    // What the station reads: every answering PHY on the open-drain line.
                    bool answers = false;
                    uint16_t seen = 0xFFFF;
                    for (size_t i = 0; i < answering_.size(); ++i) {
                        answers = answers || !answering_[i]->config().noTurnaround;
                        seen &= answers_[i];
                    }
                    record_->Add(MdioFrame{true, static_cast<uint8_t>(phyAddress_),
                                           static_cast<uint8_t>(regAddress_), answers,
                                           answers ? seen : uint16_t{0}});
                }
            } else {
                field_ = Field::WriteTurnaround;
                turnaroundOk_ = true;
            }
            break;
        case Field::ReadAnswer:  // the release edge
            EndFrame();
            Restart();
            break;
        case Field::WriteData:
            data_ = (data_ << 1) | bit;
            ++writeFrames_;
            if (record_) {
                record_->Add(MdioFrame{false, static_cast<uint8_t>(phyAddress_),
                                       static_cast<uint8_t>(regAddress_), false,
                                       static_cast<uint16_t>(data_)});
            }
            EndFrame();  // before the write: a reset it starts lasts from the next frame
            if (turnaroundOk_) {
                for (Phy& p : phys_) {
                    if (p.Answers(phyAddress_)) {
                        p.Write(regAddress_, static_cast<uint16_t>(data_));
                    }
                }
            }
            Restart();
            break;
        default:  // Shift takes every bit of the other fields
            break;
    }
}

}  // namespace sim
