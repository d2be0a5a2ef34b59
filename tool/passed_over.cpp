#include "tool/passed_over.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "bus/pci_header.h"
#include "tool/format.h"
#include "tool/io_ranges.h"
#include "tool/models.h"
#include "tool/slot.h"

namespace tool {

namespace {

constexpr uint32_t kScannedBuses = 32;

bool At(const sim::ConfigRequestRecord& r, uint32_t bus, uint32_t device, uint32_t function) {
    return r.bus == bus && r.device == device && r.function == function;
}

const sim::ConfigRequestRecord* HeaderRequest(const CallFacts& facts, uint32_t bus, uint32_t device,
                                              uint32_t function) {
    for (const sim::ConfigRequestRecord& r : facts.requests) {
        if (!r.write && r.offset == 0 && At(r, bus, device, function)) {
            return &r;
        }
    }
    return nullptr;
}

std::string Hex2(uint32_t n) {
    char text[12];
    std::snprintf(text, sizeof text, "%02x", static_cast<unsigned>(n));
    return text;
}

// Why no request read the function's header: the scan never came to it.
std::string NotAsked(const CallFacts& facts, const sim::PciFunctionConfig& f) {
    if (f.bus >= kScannedBuses) {
        return "bus " + Hex2(f.bus) + " lies beyond the buses the scan reaches (00-1f): no " +
               "request was made for it";
    }
    const sim::ConfigRequestRecord* last = nullptr;
    for (const sim::ConfigRequestRecord& r : facts.requests) {
        if (!r.write && r.offset == 0 && r.bus == f.bus && r.device == f.device &&
            r.function < f.function) {
            last = &r;
        }
    }
    if (last == nullptr) {
        return "no request was made for it";
    }
    std::string left = "the scan left device " + Hex2(f.device) + " at function " +
                       std::to_string(last->function) + ", ";
    if (!last->ok) {
        return left + "whose configuration read failed (error=" + std::to_string(last->error) + ")";
    }
    return left + (last->reached ? "which reads vendor ID 0xFFFF" : "where no function answers");
}

std::string NotListed(const sim::Machine& machine, const CallFacts& facts,
                      const sim::PciFunctionConfig& f, bool cardOnly) {
    std::string detection = facts.DetectionProblem();
    if (!detection.empty()) {
        return "no configuration request reached it: the detection device " + detection;
    }
    const sim::ConfigRequestRecord* header = HeaderRequest(facts, f.bus, f.device, f.function);
    if (header == nullptr) {
        return NotAsked(facts, f);
    }
    if (!header->ok) {
        return "the configuration read of its header failed (error=" +
               std::to_string(header->error) + ")";
    }
    if (!header->reached) {
        bool busMovedNothing = true;
        for (const sim::ConfigRequestRecord& r : facts.requests) {
            busMovedNothing = busMovedNothing && (r.bus != f.bus || r.transferred == 0);
        }
        if (header->transferred != 0) {
            return "behind a bridge that no request gets through: the request for it came back "
                   "as an empty slot on the way to bus " +
                   Hex2(f.bus);
        }
        return "behind a bridge that no request reaches: " +
               std::string(busMovedNothing ? "the requests for bus " + Hex2(f.bus)
                                           : "the request for it") +
               " moved nothing";
    }
    const sim::ConfigSpace& space = *machine.PciFunction(f.bus, f.device, f.function);
    const uint16_t vendor = static_cast<uint16_t>(space.Read(bus::kPciVendorIdOffset, 2));
    const uint16_t device = static_cast<uint16_t>(space.Read(bus::kPciDeviceIdOffset, 2));
    if (vendor == bus::kPciNoFunction) {
        return "it reads vendor ID 0xFFFF";
    }
    if (ModelName(vendor, device).empty()) {
        return "not a model of the table";
    }
    if ((space.command() & 1) == 0) {
        return "I/O decoding is off (command register " + Hex(space.command(), 4) + ")";
    }
    bool ioBar = false;
    for (unsigned i = 0; i < space.barCount(); ++i) {
        ioBar = ioBar || (space.Bar(i).implemented && space.Bar(i).io);
    }
    if (!ioBar) {
        return "it has no I/O base address register";
    }
    for (const sim::ConfigRequestRecord& r : facts.requests) {
        if (!r.ok && At(r, f.bus, f.device, f.function)) {
            return "a configuration request of its base address register probe failed (error=" +
                   std::to_string(r.error) + ")";
        }
    }
    if (cardOnly) {
        return "the list text left it out: it holds at most 1023 characters";
    }
    return "the scan did not list it";
}

std::string OverlapText(const Shadow& s) {
    return "its I/O range " + RangeText(s.mine) + " overlaps " +
           SlotName(s.by->bus, s.by->device, s.by->function) + "'s (" + RangeText(s.theirs) +
           "), which decodes those ports first";
}

}  // namespace

std::vector<PassedOver> PassedOverBy(const sim::Machine& machine, const CallFacts& facts,
                                     const std::set<std::pair<uint32_t, uint32_t>>& listed,
                                     const std::set<std::pair<uint32_t, uint32_t>>& cardsOnly) {
    std::vector<PassedOver> out;
    for (const sim::PciFunctionConfig& f : machine.config().pci) {
        const std::pair<uint32_t, uint32_t> key{f.bus, bus::PciSlotNumber(f.device, f.function)};
        const std::vector<Shadow> shadows = ShadowsOf(machine, f);
        PassedOver p{&f, listed.count(key) != 0, {}};
        if (p.listed) {
            for (const Shadow& s : shadows) {
                p.reasons.push_back("listed, but " + OverlapText(s) +
                                    ": the library's accesses for it reach " +
                                    SlotName(s.by->bus, s.by->device, s.by->function));
            }
        } else {
            p.reasons.push_back(NotListed(machine, facts, f, cardsOnly.count(key) != 0));
            for (const Shadow& s : shadows) {
                p.reasons.push_back(OverlapText(s));
            }
        }
        if (!p.reasons.empty()) {
            out.push_back(p);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const PassedOver& a, const PassedOver& b) {
        return std::tie(a.function->bus, a.function->device, a.function->function) <
               std::tie(b.function->bus, b.function->device, b.function->function);
    });
    return out;
}

}  // namespace tool
