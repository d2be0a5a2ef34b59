// Which controller decodes a port: the decoded ranges of every function and slot, flat, in
// the order that decides between overlapping ones (a flat view of the port space).  Built
// from configuration space as it stands; the machine builds it again after a configuration
// write that moves a range or turns decoding on or off.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

class Controller;

class PortRoutes {
  public:
    // The controller decoding a port, with the port's offset into its range; null: the
    // port is nobody's, or a range with nothing behind it.
    struct Decode {
        Controller* adapter = nullptr;
        uint32_t offset = 0;
    };

    void Clear() { ranges_.clear(); }
    // The next range, after every range that wins over it; `base` is the address the
    // offset counts from.
    void Add(uint32_t interfaceType, uint32_t bus, uint32_t base, uint32_t size,
             Controller* adapter);
    // Ports [begin, begin + size) of a range whose offsets count from base: the part of it
    // that a bridge's window lets through.
    void AddPart(uint32_t interfaceType, uint32_t bus, uint32_t begin, uint32_t size, uint32_t base,
                 Controller* adapter) {
        Append(interfaceType, bus, begin, uint64_t{begin} + size, base, adapter);
    }

    // The first range, in the order added, that covers the port.
    Decode Find(uint32_t interfaceType, uint32_t bus, uint32_t port) const {
        for (const Range& r : ranges_) {
            if (port - r.begin < r.size && r.bus == bus && r.interfaceType == interfaceType) {
                return {r.adapter, port - r.base};
            }
        }
        return {};
    }

  private:
    struct Range {
        uint32_t interfaceType = 0, bus = 0;
        uint32_t begin = 0, size = 0;  // [begin, begin + size), within 32 bits
        uint32_t base = 0;
        Controller* adapter = nullptr;
    };
    void Append(uint32_t interfaceType, uint32_t bus, uint32_t begin, uint64_t end, uint32_t base,
                Controller* adapter);

    std::vector<Range> ranges_;
};

}  // namespace sim
