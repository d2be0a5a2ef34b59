// The four exports as a host calls them, in the shared library loaded the way a host loads
// it, against the simulated machine and against the null platform.
//
// The library is loaded once per benchmark run, not once per iteration: what it keeps from
// call to call (the detection device handle, opened by the first call, and ResultText)
// changes no access a later call makes.  The warm-up call of Measure opens the device, and
// Measure checks that every timed call then does the same work.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/machines.h"
#include "bench/measure.h"
#include "bench/null_platform.h"
#include "host/library.h"
#include "host/platform.h"
#include "sim/machine.h"
#include "velmar3.h"

namespace bench {

namespace {

using ExportCall = std::function<void(const host::Exports&)>;

void FindAdapter(const host::Exports& exports) {
    char* text = nullptr;
    benchmark::DoNotOptimize(exports.FindAdapter(0, nullptr, &text));
    benchmark::DoNotOptimize(text);
}

// Room for a record for every function number of every device number.
std::vector<PciCardRecord>& Records() {
    static std::vector<PciCardRecord> records(32 * 32 * 8);
    return records;
}

void FindPciCards(const host::Exports& exports) {
    uint32_t count = 0;
    exports.FindPciCards(&count, Records().data());
    benchmark::DoNotOptimize(count);
}

// GetPhy for a PCI adapter at bus 0 with the given slot number byte and I/O base.
ExportCall GetPhy(uint32_t slot, uint32_t ioBase = kAdapterIoBase) {
    return [slot, ioBase](const host::Exports& exports) {
        std::string slotText = std::to_string(slot);
        std::string ioBaseText = std::to_string(ioBase);
        char device[] = "";
        char bus[] = "0";
        char busType[] = "5";
        char* argv[] = {device, bus, busType, slotText.data(), ioBaseText.data()};
        char* text = nullptr;
        benchmark::DoNotOptimize(exports.GetPhy(5, argv, &text));
        benchmark::DoNotOptimize(text);
    };
}

template <typename Platform>
void RunExport(benchmark::State& state, Platform& platform, const ExportCall& call) {
    host::Bind(&platform);
    host::Library library;
    std::string error;
    if (!library.Load(VELMAR3_LIBRARY_PATH, error)) {
        state.SkipWithError(error.c_str());
        host::Bind(nullptr);
        return;
    }
    const host::Exports& exports = library.exports();
    call(exports);  // opens the detection device
    Measure(state, platform, [&] { call(exports); });
    library.Unload();
    host::Bind(nullptr);
}

void OnMachine(const std::string& name, const sim::MachineConfig& config, ExportCall call) {
    benchmark::RegisterBenchmark(name.c_str(), [config, call](benchmark::State& state) {
        sim::Machine machine(config);
        RunExport(state, machine, call);
    });
}

void OnNull(const std::string& name, uint16_t deviceId, uint32_t presentDevices, ExportCall call) {
    const NullHeader header = AdapterHeader(deviceId);
    benchmark::RegisterBenchmark(
        name.c_str(), [header, presentDevices, call](benchmark::State& state) {
            NullPlatform platform(kNullPortValue, header.bytes, presentDevices);
            RunExport(state, platform, call);
        });
}

// The device numbers of the sample machine that answer at function 0.
constexpr uint32_t kSampleDevices = 8;
// Machine sizes for the growth series, in populated device numbers.
constexpr uint32_t kSizes[] = {0, 8, 64, 256, kAllDevices};

const bool registered = [] {
    const sim::MachineConfig empty = EmptyMachine();
    const sim::MachineConfig sample = SampleMachine();
    const sim::MachineConfig full = PopulatedMachine(kAllDevices);
    struct Scan {
        const char* name;
        ExportCall call;
    };
    const Scan scans[] = {{"Velmar3FindAdapter", FindAdapter},
                          {"Velmar3FindPciCards", FindPciCards}};
    for (const Scan& s : scans) {
        const std::string n = s.name;
        OnMachine(n + "/sim/empty", empty, s.call);
        OnMachine(n + "/sim/sample", sample, s.call);
        OnMachine(n + "/sim/full", full, s.call);
        OnNull(n + "/null/empty", 0xC220, 0, s.call);
        OnNull(n + "/null/sample", 0xC220, kSampleDevices, s.call);
        OnNull(n + "/null/full", 0xC220, kAllDevices, s.call);
    }
    OnMachine("Velmar3GetPhy/sim/table_fixed", TableFixedAdapterMachine(), GetPhy(kAdapterSlot));
    OnMachine("Velmar3GetPhy/sim/probed", ProbedAdapterMachine(), GetPhy(kAdapterSlot));
    // The sample's 0xB110 at device 6, behind four functions listed before it.
    OnMachine("Velmar3GetPhy/sim/sample_probed", sample, GetPhy(6, 0x1300));
    OnNull("Velmar3GetPhy/null/table_fixed", 0xC220, kAllDevices, GetPhy(kAdapterSlot));
    OnNull("Velmar3GetPhy/null/probed", 0xB110, kAllDevices, GetPhy(kAdapterSlot));

    // Growth with the machine: n device numbers populated with adapters (GetPhy asks for
    // the one at device 0).
    for (uint32_t n : kSizes) {
        const sim::MachineConfig machine = PopulatedMachine(n);
        const std::string size = "/devices:" + std::to_string(n);
        OnMachine("Growth/Velmar3FindAdapter/sim" + size, machine, FindAdapter);
        OnMachine("Growth/Velmar3FindPciCards/sim" + size, machine, FindPciCards);
        OnNull("Growth/Velmar3FindAdapter/null" + size, 0xC220, n, FindAdapter);
        OnNull("Growth/Velmar3FindPciCards/null" + size, 0xC220, n, FindPciCards);
        if (n > 0) {
            OnMachine("Growth/Velmar3GetPhy/sim" + size, machine, GetPhy(0));
        }
    }
    return true;
}();

}  // namespace

}  // namespace bench
