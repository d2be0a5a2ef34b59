// What one adapter's two serial buses carried, byte by byte and frame by frame, so that a
// run can say why an answer came out as it did.  Recorded by the EEPROM and the management
// bus models; none of it is an access of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct EepromEvent {
    // Write: a data byte the EEPROM received after a word address, the start of a write
    // that would change a part whose contents are not write-protected.
    enum class Kind : uint8_t { Select, WordAddress, Data, Write };
    Kind kind = Kind::Select;
    uint8_t value = 0;          // the select byte, the word address, or the byte sent
    uint8_t address = 0;        // Data: the address it came from; Write: the one it was for
    bool acknowledged = false;  // Select, WordAddress, Write: whether the EEPROM acknowledged
};

struct MdioFrame {
    bool read = false;
    uint8_t phy = 0, reg = 0;
    bool answered = false;  // read: a PHY drove the turnaround and the data
    uint16_t data = 0;      // read: what the PHY sent; write: what was written
    // Read: a PHY drove the data line during the data bits although no PHY drove the
    // turnaround's second bit (IEEE 802.3 22.2.4.5.7): the station took the read for one
    // nobody answered.
    bool dataWithoutTurnaround = false;
};

struct Observations {
    // Enough for many complete runs; past it the oldest records stay and the rest is counted.
    static constexpr size_t kMaxRecords = 1u << 16;
    static constexpr size_t kFirstRecords = 1024;

    std::vector<EepromEvent> eeprom;
    std::vector<MdioFrame> mdio;
    uint64_t dropped = 0;
    uint64_t serialWrites = 0;  // host writes of SerialIo: someone drove the lines

    void Add(const EepromEvent& e) {
        if (eeprom.size() < kMaxRecords) {
            if (eeprom.capacity() == 0) {
                eeprom.reserve(kFirstRecords);  // a few reads' worth without regrowing
            }
            eeprom.push_back(e);
        } else {
            ++dropped;
        }
    }
    void Add(const MdioFrame& f) {
        if (mdio.size() < kMaxRecords) {
            mdio.push_back(f);
        } else {
            ++dropped;
        }
    }
    void Clear() {
        eeprom.clear();
        mdio.clear();
        dropped = 0;
        serialWrites = 0;
    }
};

}  // namespace sim
