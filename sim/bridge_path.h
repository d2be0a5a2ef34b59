// How requests travel from the host down the PCI buses.  A root bus is reached at once;
// any other bus only through the chain of PCI-to-PCI bridges whose bus-number registers,
// as they stand at that moment, claim it, from a root bus down.  Configuration requests
// need nothing more; a port access must also cross every bridge of the chain.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "sim/config.h"
#include "sim/config_space.h"

namespace sim {

class BridgePaths {
  public:
    static constexpr unsigned kBuses = 256;

    struct Bridge {
        uint8_t bus, device, function;  // where it sits: its primary bus
        const ConfigSpace* space;
        size_t index;  // in the machine's list of functions
    };

    // The bridges in address order (bus, device, function), and the bus of every function:
    // bus 0 is a root bus, and so is every bus with a function on it that no bridge's
    // range covers as the machine starts (a bus behind a host bridge of its own).
    BridgePaths(std::vector<Bridge> bridges, const std::vector<uint8_t>& functionBuses);
    BridgePaths() = default;

    bool IsRoot(uint32_t bus) const { return bus < kBuses && roots_[bus]; }

    // The chain of bridges to a bus, root first.  When no chain reaches it: the deepest
    // attempt, with the bus it got no further than.
    struct Path {
        bool reached = false;
        uint8_t root = 0;
        uint8_t last = 0;    // the last bus the request got to
        bool loops = false;  // a bridge on `last` claims it but leads back up the chain
        unsigned count = 0;
        std::array<const Bridge*, kBuses> hops;  // the first `count` are the chain
    };
    Path Find(uint32_t bus) const;
    // Where a request gets to: the bus's functions, or, failing that, whether a bridge took
    // it at all (a request that none takes is for a bus that does not exist).
    struct Arrival {
        bool reached = false;
        bool crossed = false;
    };
    Arrival Arrive(uint32_t bus) const;
    // Whether a port access to `bus` crosses every bridge above it; false for a bus no
    // request reaches.
    bool ForwardsIo(uint32_t bus, uint32_t port) const;
    // The same for every port of [first, first + size): all, none, or some of them.
    enum class Reach { All, None, Part };
    Reach ForwardsIoRange(uint32_t bus, uint32_t first, uint32_t size) const;

    const std::vector<Bridge>& bridges() const { return bridges_; }

  private:
    const Bridge* Claimant(uint32_t on, uint32_t bus) const;
    // One walk down from a root bus towards `bus`: hop(bridge) for each bridge crossed.
    struct Walked {
        bool reached = false, loops = false;
        unsigned count = 0;
        uint8_t last = 0;
    };
    template <typename Hop>
    Walked Walk(uint8_t root, uint32_t bus, Hop hop) const;
    // visit(bridge) for each bridge of the chain that reaches `bus`; false: none does.
    template <typename Visit>
    bool ForEachHop(uint32_t bus, Visit visit) const;

    std::vector<Bridge> bridges_;
    std::bitset<kBuses> roots_;
    std::vector<uint8_t> rootList_;
};

// Firmware's I/O windows: each bridge the file leaves without one gets the smallest
// window (4 KiB blocks) that covers every I/O BAR on the buses its secondary..subordinate
// range covers, as the file builds them, raw bytes included; none where there is none.
// Its raw bytes still lie over what firmware wrote.
void ProgramFirmwareIoWindows(std::vector<PciFunctionConfig>& functions);

}  // namespace sim
