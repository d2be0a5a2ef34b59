// Running one case: the work of one call counted once, the timed loop, and the check that
// every call of the loop did exactly that work.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/null_platform.h"
#include "sim/machine.h"

namespace bench {

struct Work {
    uint64_t ports = 0;    // port reads and writes
    uint64_t configs = 0;  // configuration reads and writes
    uint64_t dos = 0;      // DOS name definitions and removals

    Work operator-(const Work& o) const {
        return {ports - o.ports, configs - o.configs, dos - o.dos};
    }
    Work operator*(uint64_t n) const { return {ports * n, configs * n, dos * n}; }
    bool operator==(const Work&) const = default;
};

inline Work Counted(const sim::Machine& machine) {
    const sim::Stats& s = machine.stats();
    return {s.port_reads + s.port_writes, s.config_reads + s.config_writes,
            s.dos_defines + s.dos_removes};
}
inline Work Counted(const NullPlatform& platform) {
    const NullCounts& c = platform.counts;
    return {c.portReads + c.portWrites, c.configReads + c.configWrites, c.dosCalls};
}

// Runs call once outside the loop to learn its work, then in the timed loop.  Counters per
// call: port_accesses, config_requests, dos_calls, and time_per_access, the time of one
// call divided by its port accesses and configuration requests together (in seconds, shown
// with an SI prefix: "6.02ns").
template <typename Platform, typename Call>
void Measure(benchmark::State& state, const Platform& platform, Call&& call) {
    const Work before = Counted(platform);
    call();
    const Work one = Counted(platform) - before;

    const Work start = Counted(platform);
    for (auto _ : state) {
        call();
    }
    const Work total = Counted(platform) - start;
    if (!(total == one * state.iterations())) {
        state.SkipWithError("the work of a call changed from one call to the next");
        return;
    }
    state.counters["port_accesses"] = static_cast<double>(one.ports);
    state.counters["config_requests"] = static_cast<double>(one.configs);
    state.counters["dos_calls"] = static_cast<double>(one.dos);
    const uint64_t accesses = one.ports + one.configs;
    if (accesses != 0) {
        state.counters["time_per_access"] = benchmark::Counter(
            static_cast<double>(accesses),
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}

}  // namespace bench
