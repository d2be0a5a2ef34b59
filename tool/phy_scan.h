// The PHYs on one adapter's management bus, read through the library's own MII routines
// (hw::MiiRead) and told apart by the management bus's record of each frame: a PHY that
// drove the turnaround, a line that reads 0 with nothing driving it, a PHY that drives the
// data bits without the turnaround.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/machine.h"
#include "tool/mii_text.h"
#include "tool/pci_pick.h"

namespace tool {

struct PhyReading {
    unsigned address = 0;
    // The first status read, the one the library's scan makes: it still holds whatever
    // event the status latches kept since the last read.
    uint16_t firstStatus = 0;
    // Each register as read after it, the status register again first (its current
    // state, as mii-tool reads a latching register), then control, the identifier, the
    // advertisement and link partner (and with every register, 6 to 31 too); none for a
    // read that no PHY answered.
    std::array<std::optional<uint16_t>, mii::kRegisters> reg{};
    bool AnyUnanswered(unsigned registers) const;
};

struct PhyScan {
    uint32_t ioBase = 0;
    unsigned first = 0, last = 31;  // the management addresses read
    // The management data line released with nothing driving it, tested as the library's
    // PhyDiscover tests it before its scan: 0 is a line held low.
    bool idleLow = false;
    std::vector<PhyReading> phys;  // addresses at which a PHY drove the status read's answer
    // Status reads that the library takes for answered but no PHY drove: the line read 0.
    std::vector<unsigned> lineAnswers;
    // Addresses at which a PHY drove the data bits of the status read but not the
    // turnaround before them.
    std::vector<unsigned> noTurnaround;
    // The library's scan (PhyDiscover, hw/phy.cpp): addresses 0 to 31, to 30 on a
    // revision 0x10 controller (hw::kRevision10); it takes the first that answers the
    // status read, and none when the idle line reads 0 (a PHY without management).
    unsigned scanLast = 31;
    std::optional<unsigned> pick;  // only when every address was read
};

// Releases the PHYs from reset and reads addresses 0-31, or only `only`; with
// allRegisters every register 0-31 of each PHY that answers, else 0-5.  Throws RunFailed
// when the adapter cannot be reached (TargetIoBase).
PhyScan ScanPhys(sim::Machine& machine, const AdapterTarget& target, std::optional<unsigned> only,
                 bool allRegisters);

}  // namespace tool
