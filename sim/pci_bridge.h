// What a PCI-to-PCI bridge forwards from its primary bus to its secondary bus, read from
// its configuration registers as they stand at that moment.
#pragma once

#include <cstdint>

#include "sim/config_space.h"

namespace sim::bridge {

uint8_t SecondaryBus(const ConfigSpace& bridge);
uint8_t SubordinateBus(const ConfigSpace& bridge);

// Whether a type 1 configuration request for `bus` crosses the bridge: the bus lies in
// its secondary..subordinate range (Bridge Arch. 1.1, 3.1.2.1 and 3.1.2.2; on the
// secondary bus itself it goes on as a type 0 request).  The command register plays no
// part in it.
bool ClaimsBus(const ConfigSpace& bridge, uint32_t bus);

// The I/O window: ports base..limit, both inclusive; base above limit: closed.
struct IoWindow {
    uint32_t base = 0;
    uint32_t limit = 0;
    bool closed() const { return base > limit; }
};
IoWindow Window(const ConfigSpace& bridge);
bool IoForwardingOn(const ConfigSpace& bridge);
// Whether a port access crosses the bridge: its I/O space enable is set and the port lies
// in its window (Bridge Arch. 1.1, 3.2.5.6, 4.2).
bool ForwardsIo(const ConfigSpace& bridge, uint32_t port);

}  // namespace sim::bridge
