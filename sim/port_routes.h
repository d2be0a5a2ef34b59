// Which controller decodes a port: the decoded ranges of every function and slot, flat, in
// the order that decides between overlapping ones, with the last range that answered kept
// in front.  Built from configuration space as it stands; the machine builds it again after
// a configuration write that moves a range or turns decoding on or off.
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

    void Clear();
    // The next range, after every range that wins over it; `base` is the address the
    // offset counts from.
    void Add(uint32_t interfaceType, uint32_t bus, uint32_t base, uint32_t size,
             Controller* adapter);
    // After the last Add: marks the ranges that overlap another, which the front entry
    // may not stand for.
    void Finish();

    Decode Find(uint32_t interfaceType, uint32_t bus, uint32_t port) {
        Decode d;
        return Hit(interfaceType, bus, port, &d) ? d : Search(interfaceType, bus, port);
    }
    // Nothing in front until the next Find.
    void Forget() { hit_ = Range{}; }
    // The range in front, as Hit decides: ports [begin, begin + size) on one bus, offsets
    // counted from base; size 0: none.
    struct Front {
        uint32_t interfaceType, bus, begin, size, base;
        Controller* adapter;
    };
    Front front() const {
        return {hit_.interfaceType, hit_.bus, hit_.begin, hit_.size, hit_.base, hit_.adapter};
    }

  private:
    // Whether the range in front decodes the port; d: its answer, never a null adapter.
    // In line even where the compiler would not (sanitized builds): d then stays out of
    // memory.
    [[gnu::always_inline]] bool Hit(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                    Decode* d) const {
        if (port - hit_.begin < hit_.size && bus == hit_.bus &&
            interfaceType == hit_.interfaceType) {
            *d = {hit_.adapter, port - hit_.base};
            return true;
        }
        return false;
    }

    struct Range {
        uint32_t interfaceType = 0, bus = 0;
        uint32_t begin = 0, size = 0;  // [begin, begin + size), within 32 bits
        uint32_t base = 0;
        Controller* adapter = nullptr;
        bool overlapped = false;
    };
    Decode Search(uint32_t interfaceType, uint32_t bus, uint32_t port);
    void Append(uint32_t interfaceType, uint32_t bus, uint32_t begin, uint64_t end, uint32_t base,
                Controller* adapter);

    std::vector<Range> ranges_;
    Range hit_;  // size 0: nothing in front; only a range with a controller behind it
};

}  // namespace sim
