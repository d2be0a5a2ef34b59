#include "tool/hardware_reason.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "description/eeprom_image.h"
#include "tool/format.h"

namespace tool {

namespace {

using sim::EepromEvent;
using sim::MdioFrame;

// PHY identifiers that classify, revision bits (0-3) cleared.
constexpr uint32_t kListedPhys[] = {0x40005010, 0x40005020, 0x20005C00};

std::string PhyReason(const std::vector<MdioFrame>& frames) {
    const MdioFrame* status = nullptr;
    int lowest = 32, highest = -1;
    for (const MdioFrame& f : frames) {
        if (f.read && f.reg == 1) {
            lowest = std::min<int>(lowest, f.phy);
            highest = std::max<int>(highest, f.phy);
            if (f.answered) {
                status = &f;
                break;
            }
        }
    }
    if (highest < 0) {
        return "";
    }
    if (status == nullptr) {
        return "no PHY answered the status read at management addresses " + std::to_string(lowest) +
               "-" + std::to_string(highest);
    }
    std::string at = "the PHY at management address " + std::to_string(status->phy);
    if ((status->data & 1) == 0) {
        return at + " has status " + Hex(status->data, 4) +
               ", without the extended-capability bit (bit 0)";
    }
    uint32_t id = 0;
    bool silent[2] = {};  // the identifier reads of registers 2 and 3 that had no answer
    for (const MdioFrame* f = status + 1; f < frames.data() + frames.size(); ++f) {
        if (f->read && f->phy == status->phy && (f->reg == 2 || f->reg == 3)) {
            // An unanswered read counts as 0 for the library.
            uint32_t half = f->answered ? f->data : 0;
            id |= f->reg == 2 ? half << 16 : half;
            silent[f->reg - 2] = !f->answered;
        }
    }
    // The library compares the identifier without its revision (bits 0-3); the text shows
    // it as the PHY sent it.
    const uint32_t model = id & ~0xFu;
    if (std::find(std::begin(kListedPhys), std::end(kListedPhys), model) != std::end(kListedPhys)) {
        return "";
    }
    const std::string revision =
        id == model ? "" : " (without its revision, " + Hex(model, 8) + ")";
    if (silent[0] || silent[1]) {
        return at + " answered the status read but not the identifier read of " +
               (silent[0] && silent[1] ? "registers 2 and 3"
                : silent[0]            ? "register 2"
                                       : "register 3") +
               ": read as 0, the identifier is " + Hex(id, 8) + revision +
               ", which is not a listed PHY";
    }
    return at + " has identifier " + Hex(id, 8) + revision + ", which is not a listed PHY";
}

std::string MissingNote(unsigned missing) {
    return missing == 0 ? "" : " (" + description::eeprom::MissingBytesText(missing) + ")";
}

// A select byte or word address the EEPROM did not acknowledge: where a read failed.
bool Refused(const EepromEvent& e) {
    return (e.kind == EepromEvent::Kind::Select || e.kind == EepromEvent::Kind::WordAddress) &&
           !e.acknowledged;
}

// The EEPROM as the library read it: the bytes it was sent, the rest left erased.  A byte
// written to it changes nothing (its contents are write-protected).
std::string EepromReason(const std::vector<EepromEvent>& events) {
    unsigned acknowledged = 0;
    description::eeprom::Image image;
    image.fill(0xFF);
    for (const EepromEvent& e : events) {
        if (e.kind == EepromEvent::Kind::Data) {
            image[e.address] = e.value;
        } else if (Refused(e)) {
            return std::string("the EEPROM did not acknowledge ") +
                   (e.kind == EepromEvent::Kind::Select ? "the select byte "
                                                        : "the word address ") +
                   Hex(e.value, 2) + " (after " + std::to_string(acknowledged) +
                   " acknowledged bytes)";
        } else if (e.acknowledged) {
            ++acknowledged;
        }
    }
    if (events.empty()) {
        return "nothing on the EEPROM bus acknowledged the select byte";
    }
    description::eeprom::Inspection r = description::eeprom::Inspect(image);
    if (!r.nodeAddress) {
        std::string out = "no node-address copy in the EEPROM has a correct check value";
        for (const description::eeprom::AddressCopy& c : r.copies) {
            if (c.verdict == description::eeprom::CopyVerdict::BadCheck) {
                out += "; copy at " + Hex(c.offset, 2) + ": stored " + Hex(c.storedCheck, 4) +
                       ", computed " + Hex(c.computedCheck, 4) + MissingNote(c.missing);
            }
        }
        return r.copies.empty() ? "the EEPROM holds no node-address copy" : out;
    }
    const description::eeprom::Checksum& c = r.checksum;
    switch (c.verdict) {
        case description::eeprom::ChecksumVerdict::Ok:
            return "";
        case description::eeprom::ChecksumVerdict::Mismatch:
            return "EEPROM checksum over " + Hex(c.from, 2) + "-" + Hex(c.through, 2) +
                   ": computed " + Hex(c.computed, 4) + ", stored " + Hex(c.stored, 4) +
                   MissingNote(c.missing);
        default:
            return std::string("EEPROM checksum: ") +
                   description::eeprom::ChecksumVerdictText(c.verdict);
    }
}

}  // namespace

std::string HardwareReason(const sim::Observations& seen) {
    for (const EepromEvent& e : seen.eeprom) {
        if (Refused(e)) {
            return EepromReason(seen.eeprom);
        }
    }
    if (seen.eeprom.empty()) {
        return EepromReason(seen.eeprom);
    }
    std::string phy = PhyReason(seen.mdio);
    if (!phy.empty()) {
        return phy;
    }
    std::string eeprom = EepromReason(seen.eeprom);
    return eeprom.empty() ? "the hardware layer failed for a cause not shown on its buses" : eeprom;
}

}  // namespace tool
