#include "sim/mdio.h"

namespace sim {

MdioBus::MdioBus(const std::vector<PhyConfig>& phys, bool idleLevel, WiredBit line)
    : idleLevel_(idleLevel), line_(line) {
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

void MdioBus::Change(uint8_t lines) {
    const uint8_t moved = lines ^ lines_;
    lines_ = lines;
    const bool rises = (moved & lines & kClock) != 0;
    if (rises) {
        // IEEE 802.3 22.3.4: data from the station has setup and hold time around MDC
        // rising (the falling edge has none).  The output moved: its enable, or the data
        // bit while enabled.
        if ((moved & kDrive) != 0 || ((moved & kData) != 0 && (lines & kDrive) != 0)) {
            ++violations_.clockWithData;
        }
        RisingEdge();
    }
    if (rises || (moved & (kData | kDrive)) != 0) {
        Wire();
    }
    CheckOwnership();
}

void MdioBus::HoldReset() {
    if (held_) {
        return;
    }
    held_ = true;
    for (Phy& p : phys_) {
        p.HoldReset();
    }
    frames_.Restart();
    Drive();
    Wire();
}

void MdioBus::Release() {
    if (!held_) {
        return;
    }
    held_ = false;
    for (Phy& p : phys_) {
        p.ReleaseReset();
    }
}

void MdioBus::RisingEdge() {
    if (held_) {
        return;
    }
    const unsigned bit = line() ? 1 : 0;
    const MdioFrameDecoder::Event event = frames_.Take(bit);
    for (Phy& p : phys_) {
        p.Clock(bit);
    }
    Drive();
    if (event != MdioFrameDecoder::Event::None) {
        Record(event);
    }
    if (readRecord_ != kNoRecord) {
        NoteDriving();
    }
}

// After each edge of a recorded read: the turnaround's second bit (22.2.4.5.7), then the
// sixteen data bits (22.2.4.5.8), as the PHYs drove them.
void MdioBus::NoteDriving() {
    if (!frames_.read() || (frames_.field() != MdioFrameDecoder::Field::Turnaround &&
                            frames_.field() != MdioFrameDecoder::Field::Data)) {
        readRecord_ = kNoRecord;  // the frame is over
        return;
    }
    if (frames_.field() == MdioFrameDecoder::Field::Turnaround) {
        turnaroundDriven_ = turnaroundDriven_ || (frames_.count() == 1 && driving_);
    } else if (driving_ && !turnaroundDriven_ && readRecord_ < record_->mdio.size()) {
        record_->mdio[readRecord_].dataWithoutTurnaround = true;
    }
}

void MdioBus::Drive() {
    driving_ = false;
    level_ = true;
    for (const Phy& p : phys_) {
        if (p.driving()) {
            driving_ = true;
            level_ = level_ && p.level();
        }
    }
}

// Frames counted and recorded as the station sees them: a read when its addresses are
// sent, with what the answering PHYs put on the open-drain line; a write when its data is.
void MdioBus::Record(MdioFrameDecoder::Event event) {
    const bool addressed = event == MdioFrameDecoder::Event::Addressed;
    if (addressed && frames_.read()) {
        ++readFrames_;
        if (record_) {
            bool answered = false;
            uint16_t seen = 0xFFFF;
            for (const Phy& p : phys_) {
                if (p.answering()) {
                    answered = answered || !p.config().noTurnaround;
                    seen &= p.answer();
                }
            }
            const size_t records = record_->mdio.size();
            record_->Add(MdioFrame{true, static_cast<uint8_t>(frames_.phyAddress()),
                                   static_cast<uint8_t>(frames_.regAddress()), answered,
                                   answered ? seen : uint16_t{0}, false});
            readRecord_ = record_->mdio.size() > records ? records : kNoRecord;
            turnaroundDriven_ = false;
        }
    } else if (!addressed && frames_.write()) {
        ++writeFrames_;
        if (record_) {
            record_->Add(MdioFrame{false, static_cast<uint8_t>(frames_.phyAddress()),
                                   static_cast<uint8_t>(frames_.regAddress()), false,
                                   frames_.data(), false});
        }
    }
}

}  // namespace sim
