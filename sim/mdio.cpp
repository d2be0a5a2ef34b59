#include "sim/mdio.h"

namespace sim {

namespace {
constexpr unsigned kPreambleOnes = 32;
constexpr unsigned kOpRead = 0b10;
constexpr unsigned kOpWrite = 0b01;
}  // namespace

MdioBus::MdioBus(const std::vector<PhyConfig>& phys) {
    phys_.reserve(phys.size());
    for (const PhyConfig& p : phys) {
        phys_.emplace_back(p);
    }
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
    answering_ = nullptr;
    driving_ = false;
    level_ = true;
}

void MdioBus::HoldReset() {
    if (held_) {
        return;
    }
    held_ = true;
    for (Phy& p : phys_) {
        p.Reset();
    }
    Restart();
}

void MdioBus::RisingEdge(bool line) {
    if (held_) {
        return;
    }
    unsigned bit = line ? 1 : 0;
    switch (field_) {
        case Field::Preamble:
            if (bit) {
                ++ones_;
            } else if (ones_ >= kPreambleOnes) {
                field_ = Field::Start;  // the first start bit, 0
            } else {
                ones_ = 0;
            }
            break;
        case Field::Start:
            if (bit) {
                field_ = Field::Opcode;
                count_ = 0;
                opcode_ = 0;
            } else {
                Restart();
            }
            break;
        case Field::Opcode:
            opcode_ = (opcode_ << 1) | bit;
            if (++count_ == 2) {
                if (opcode_ != kOpRead && opcode_ != kOpWrite) {
                    Restart();
                    break;
                }
                field_ = Field::PhyAddress;
                count_ = 0;
                phyAddress_ = 0;
            }
            break;
        case Field::PhyAddress:
            phyAddress_ = (phyAddress_ << 1) | bit;
            if (++count_ == 5) {
                field_ = Field::RegAddress;
                count_ = 0;
                regAddress_ = 0;
            }
            break;
        case Field::RegAddress:
            regAddress_ = (regAddress_ << 1) | bit;
            if (++count_ < 5) {
                break;
            }
            count_ = 0;
            if (opcode_ == kOpRead) {
                ++readFrames_;
                field_ = Field::ReadAnswer;
                Phy* phy = Find(phyAddress_);
                answering_ = phy && phy->TakeReadFrame() ? phy : nullptr;
                answer_ = answering_ ? answering_->Read(regAddress_) : 0;
                if (record_) {
                    bool answers = answering_ && !answering_->config().noTurnaround;
                    record_->Add(MdioFrame{true, static_cast<uint8_t>(phyAddress_),
                                           static_cast<uint8_t>(regAddress_), answers, answer_});
                }
            } else {
                field_ = Field::WriteTurnaround;
                turnaroundOk_ = true;
            }
            break;
        case Field::ReadAnswer:
            // Edge R+1 drives the turnaround zero, R+2..R+17 bits 15..0, R+18 releases.
            ++count_;
            if (count_ == 18) {
                Restart();
                break;
            }
            if (!answering_) {
                break;
            }
            if (count_ == 1) {
                driving_ = !answering_->config().noTurnaround;
                level_ = false;
            } else {
                driving_ = true;
                level_ = ((answer_ >> (17 - count_)) & 1) != 0;
            }
            break;
        case Field::WriteTurnaround:
            // The station drives 1, then 0.
            if (bit != (count_ == 0 ? 1u : 0u)) {
                turnaroundOk_ = false;
            }
            if (++count_ == 2) {
                field_ = Field::WriteData;
                count_ = 0;
                data_ = 0;
            }
            break;
        case Field::WriteData:
            data_ = (data_ << 1) | bit;
            if (++count_ == 16) {
                ++writeFrames_;
                if (record_) {
                    record_->Add(MdioFrame{false, static_cast<uint8_t>(phyAddress_),
                                           static_cast<uint8_t>(regAddress_), false,
                                           static_cast<uint16_t>(data_)});
                }
                if (turnaroundOk_) {
                    if (Phy* phy = Find(phyAddress_)) {
                        phy->Write(regAddress_, static_cast<uint16_t>(data_));
                    }
                }
                Restart();
            }
            break;
    }
}

}  // namespace sim
