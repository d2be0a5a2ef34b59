// A logic-analyzer recording of every adapter's serial lines, written as a Value Change
// Dump (IEEE 1364).  Time counts port accesses: access k of the run (on any adapter) starts
// at k times the access time.  Each adapter the run touched gets one scope named by its
// slot ("pci_00_06_0", "eisa_3"); its signals carry the scope name as a prefix, since
// tools that flatten the scopes need names of their own for every signal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/line_probe.h"
#include "sim/machine.h"

namespace sim {

// The signals of one scope, in the order they are declared.
enum class VcdSignal : uint8_t {
    EepromClock,
    EepromData,
    EepromDataByStation,
    EepromDataByDevice,
    MiiClock,
    MiiData,
    MiiDataByStation,
    MiiDataByDevice,
    PhyReset,
    MgmtIntEnable,
    Sample,
    Count
};
constexpr unsigned kVcdSignals = static_cast<unsigned>(VcdSignal::Count);
const char* VcdSignalName(VcdSignal signal);

// Access times the recording accepts, in nanoseconds.
constexpr uint32_t kVcdAccessNsDefault = 1000;
constexpr uint32_t kVcdAccessNsMax = 1000000000;

class VcdRecorder {
  public:
    // Attaches to every adapter of the machine until destroyed.  accessNs: 1 to
    // kVcdAccessNsMax.
    VcdRecorder(Machine& machine, uint32_t accessNs);
    ~VcdRecorder();
    VcdRecorder(const VcdRecorder&) = delete;
    VcdRecorder& operator=(const VcdRecorder&) = delete;

    // The whole file as recorded so far.
    std::string Text() const;

    // The time base: the $timescale unit as text ("100 ns") and time units per access.
    const std::string& timescale() const { return timescale_; }
    uint64_t ticksPerAccess() const { return ticks_; }

    struct Scope;

  private:
    Machine& machine_;
    uint32_t accessNs_;
    std::string timescale_;
    uint64_t ticks_ = 0;
    std::vector<std::unique_ptr<Scope>> scopes_;
};

}  // namespace sim
