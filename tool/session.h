// Calling the library's exports the way a host does, each call with the library loaded
// afresh, against one simulated machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus/pci_header.h"
#include "sim/machine.h"
#include "tool/call_facts.h"
#include "velmar3.h"

namespace tool {

// A setup procedure's answer: its one-byte result, and the text it handed back when the
// result is TRUE.
struct SetupAnswer {
    uint8_t result = 0;
    std::optional<std::string> text;
};

struct CardListing {
    uint32_t count = 0;
    std::vector<PciCardRecord> records;  // the first min(count, room) records
};

// The numbers of one adapter-pair query.
struct PairQuery {
    std::string device;
    uint32_t primaryBus = 0, primaryBusType = 0, primarySlot = 0, primaryIoBase = 0;
    uint32_t backupBus = 0, backupBusType = 0, backupSlot = 0, backupIoBase = 0;
};

struct PairAnswer {
    uint32_t result = 0;
    PhyPairResult block{};
};

// Room for every function of the scan space: 32 buses x 32 devices x 8 functions.
constexpr size_t kCardRoom = bus::kPciBusCount * bus::kPciDeviceCount * bus::kPciFunctionCount;

// One call as it was made, where its trace lines stand, and what the machine recorded of it.
struct CallRecord {
    std::string text;  // Velmar3GetPhy("", "0", "5", "40", "4096")
    size_t traceBegin = 0, traceEnd = 0;
    CallFacts facts;
};

class Session {
  public:
    // trace: keep the library's trace lines.  What else happened in each call is kept
    // always: every explanation is read from it.
    explicit Session(const sim::MachineConfig& config, bool trace = false)
        : config_(config), machine_(config) {
        machine_.SetRecording({.journal = false, .trace = trace, .happenings = true});
    }

    // Each call loads the library, binds the machine behind it, calls one export and
    // unloads it.  false: the library could not be loaded or stayed loaded (error says why).
    bool FindAdapter(const std::vector<std::string>& args, SetupAnswer& answer, std::string& error);
    bool GetPhy(const std::vector<std::string>& args, SetupAnswer& answer, std::string& error);
    bool GetPhyPairs2(const PairQuery& query, PairAnswer& answer, std::string& error);
    bool FindPciCards(CardListing& listing, std::string& error);

    sim::Machine& machine() { return machine_; }
    const sim::Machine& machine() const { return machine_; }
    // The calls made so far, in order.
    const std::vector<CallRecord>& calls() const { return calls_; }

  private:
    template <typename Call>
    bool WithLibrary(const std::string& text, Call call, std::string& error);

    sim::MachineConfig config_;
    sim::Machine machine_;
    std::vector<CallRecord> calls_;
};

}  // namespace tool
