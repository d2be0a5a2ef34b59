// A bit of a register that a bus line drives: the controller reads the line there.  The
// bus's decoder sets it whenever the line's level changes, so that a read of the register
// finds the line as it stands without asking the decoder.
#pragma once

#include <cstdint>

namespace sim {

struct WiredBit {
    uint8_t* byte = nullptr;
    uint8_t mask = 0;

    void Set(bool level) const {
        *byte = static_cast<uint8_t>(level ? *byte | mask : *byte & ~mask);
    }
};

}  // namespace sim
