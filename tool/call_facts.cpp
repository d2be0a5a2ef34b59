#include "tool/call_facts.h"

#include "tool/slot.h"

namespace tool {

namespace {

template <typename T>
std::vector<T> From(const std::vector<T>& all, size_t begin) {
    return begin < all.size() ? std::vector<T>(all.begin() + static_cast<long>(begin), all.end())
                              : std::vector<T>{};
}

}  // namespace

bool CallFacts::HardwareAsked() const {
    return portAccesses != 0 || !requests.empty() || !detectionOpens.empty() ||
           !refusedRequests.empty();
}

const sim::ConfigRequestRecord* CallFacts::HeaderRead() const {
    for (const sim::ConfigRequestRecord& r : requests) {
        if (!r.write && r.offset == 0) {
            return &r;
        }
    }
    return nullptr;
}

std::string CallFacts::DetectionProblem() const {
    for (const sim::DetectionOpen& o : detectionOpens) {
        if (o.error != 0) {
            return "could not be opened (error=" + std::to_string(o.error) + ")";
        }
    }
    if (!refusedRequests.empty()) {
        const sim::RefusedConfigRequest& r = refusedRequests.front();
        return std::string("refused the configuration ") + (r.write ? "write" : "read") +
               " (error=" + std::to_string(r.error) + ")";
    }
    return "";
}

CallStart MarkCallStart(const sim::Machine& machine) {
    const sim::Happenings& h = machine.happenings();
    return {machine.configRequests().size(), h.detectionOpens.size(),
            h.refusedConfigRequests.size(),  h.driverRequests.size(),
            h.failedPortReads.size(),        machine.stats()};
}

CallFacts FactsSince(sim::Machine& machine, const CallStart& start) {
    const sim::Happenings& h = machine.happenings();
    const sim::Stats& now = machine.stats();
    CallFacts facts;
    facts.requests = From(machine.configRequests(), start.requests);
    facts.detectionOpens = From(h.detectionOpens, start.opens);
    facts.refusedRequests = From(h.refusedConfigRequests, start.refused);
    facts.driverRequests = From(h.driverRequests, start.driverRequests);
    facts.failedPortReads = From(h.failedPortReads, start.failedReads);
    facts.portAccesses =
        now.port_reads + now.port_writes - start.stats.port_reads - start.stats.port_writes;
    facts.eepromLineViolations = now.eeprom_line_violations - start.stats.eeprom_line_violations;
    facts.mgmtLineViolations = now.mii_line_violations - start.stats.mii_line_violations;
    for (const sim::PciFunctionConfig& f : machine.config().pci) {
        const sim::Controller* c = machine.PciAdapter(f.bus, f.device, f.function);
        if (c != nullptr && c->observations().serialWrites != 0) {
            facts.driven.push_back(
                {c, true, f.bus, f.device, f.function, SlotName(f.bus, f.device, f.function)});
        }
    }
    for (const sim::EisaSlotConfig& e : machine.config().eisa) {
        const sim::Controller* c = machine.EisaAdapter(e.bus, e.slot);
        if (c != nullptr && c->observations().serialWrites != 0) {
            facts.driven.push_back({c, false, e.bus, e.slot, 0, EisaSlotName(e.bus, e.slot)});
        }
    }
    return facts;
}

std::string RequestLocation(const sim::ConfigRequestRecord& r) {
    return SlotName(r.bus, r.device, r.function);
}

}  // namespace tool
