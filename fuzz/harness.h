// What every fuzz target shares: the library's process state made fresh for each input, a
// platform in front of the simulated machine that holds each export call to its bounds,
// and the checks that every call must pass whatever the machine or the caller did.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bus/pci_registers.h"
#include "fuzz/bounds.h"
#include "host/platform.h"
#include "sim/config.h"
#include "sim/machine.h"

namespace fuzz {

// Reports a broken invariant and ends the run; libFuzzer keeps the input as a crash.
[[noreturn]] void Broken(const std::string& what);

// Forwards every call to the machine, and checks each one as it happens: the bounds of
// the export in progress, handles used and closed only while open, trace lines
// terminated within the library's 256-byte line buffers.
class Guard final : public host::Platform {
  public:
    explicit Guard(sim::Machine& machine)
        : machine_(machine), configBase_(ConfigRequests(machine.stats())) {}

    // An export call begins: counting starts afresh against its bounds.
    void Begin(const char* call, const Bounds& bounds);
    // It has returned: only the detection device may still be open, and no serial bus of
    // the machine has seen a breach of its line discipline or of an EEPROM's timing, or a
    // byte written to an EEPROM.
    void End();

    // Every port access of an initialisation passes here: counted against the bound, and
    // forwarded, in line.
    uint32_t ReadPort(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                      void* value) override {
        Check(++counts_.ports, bounds_.ports, "port accesses");
        return machine_.ReadPort(interfaceType, bus, port, width, value);
    }
    uint32_t WritePort(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                       uint32_t value) override {
        Check(++counts_.ports, bounds_.ports, "port accesses");
        return machine_.WritePort(interfaceType, bus, port, width, value);
    }
    void* CreateFileA(const char* path, uint32_t access, uint32_t share, void* security,
                      uint32_t disposition, uint32_t flags, void* templateFile) override;
    int DeviceIoControl(void* device, uint32_t code, void* in, uint32_t inSize, void* out,
                        uint32_t outSize, uint32_t* returned, void* overlapped) override;
    int DefineDosDeviceA(uint32_t flags, const char* name, const char* target) override;
    int CloseHandle(void* handle) override;
    uint32_t GetLastError() override;
    void Trace(const char* line) override;

    sim::Machine& machine() { return machine_; }
    const char* call() const { return call_; }

  private:
    struct Counts {
        uint64_t ports = 0, configRequests = 0, ioctls = 0, opens = 0, closes = 0, dosCalls = 0;
    };
    // On every port access: the test inline, the report out of line.
    void Check(uint64_t count, uint64_t bound, const char* what) const {
        if (inCall_ && count > bound) {
            Exceeded(bound, what);
        }
    }
    [[noreturn, gnu::cold, gnu::noinline]] void Exceeded(uint64_t bound, const char* what) const;
    static uint64_t ConfigRequests(const sim::Stats& stats) {
        return stats.config_reads + stats.config_writes;
    }

    sim::Machine& machine_;
    const char* call_ = "loading";
    Bounds bounds_{};
    Counts counts_{};
    // The machine's count of configuration requests when counting began: one look at the
    // machine's counts per request instead of two (it sums every adapter's line faults).
    uint64_t configBase_ = 0;
    bool inCall_ = false;
    std::map<void*, std::string> open_;  // handle -> path it was opened with
};

// The library as a fresh load leaves it, with guard behind it: every global zero and the
// entry point's process attach run.  The library is linked into the target (its coverage
// is what guides the fuzzer), so "loading" it means restoring the state a load gives.
void AttachLibrary(Guard& guard);
// The entry point's process detach (it closes the detection device), then nothing bound.
void DetachLibrary(Guard& guard);

// The base address registers of every function: configuration dwords 0x10-0x24.
using BarDwords =
    std::map<uint32_t, std::array<uint32_t, bus::kPciBarCount>>;  // key: bus << 8 | devfn
BarDwords Bars(const sim::Machine& machine, const sim::MachineConfig& config);
// Every register holds its value again, unless the machine cut a write short (a fault the
// library cannot see: the count a request returns is not examined).
void CheckBarsKept(const sim::Machine& machine, const BarDwords& before, const BarDwords& after,
                   const char* call);

void CheckNoLeftoverDosNames(const sim::Machine& machine, const char* call);
// The DOS names defined before the run still map as they did.
using DosMap = std::map<std::string, std::vector<std::string>>;
DosMap DosNamesOf(const sim::Machine& machine, const sim::MachineConfig& config);
void CheckDosNamesKept(const DosMap& before, const DosMap& after, const char* call);

// A setup procedure handed text back: the library's one result buffer, terminated within
// its 1024 bytes.
void CheckResultText(const char* text, const char* call);

// The input as the velmar3 command would replay it, printed to standard error when
// VELMAR3_FUZZ_SHOW is set: run a crash file with it to turn the finding into a scenario.
void Show(const sim::MachineConfig& machine, const std::vector<std::string>& args);
bool Showing();

}  // namespace fuzz
