// The hardware layer alone, linked in and driven through the library's own port routines
// (HwServices -> bus::Port* -> the framework's Detect* routines -> the platform, the
// binding's library path), against the simulated adapter and against the null platform.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "bench/machines.h"
#include "bench/measure.h"
#include "bench/null_platform.h"
#include "bus/port_io.h"
#include "host/hw_binding.h"
#include "host/platform.h"
#include "hw/adapter_info.h"
#include "hw/adapter_init.h"
#include "hw/dio.h"
#include "hw/eeprom.h"
#include "hw/mii.h"
#include "hw/serial_lines.h"
#include "hw/services.h"
#include "platform/seam.h"
#include "sim/machine.h"

namespace bench {

namespace {

using LayerCall = std::function<void()>;

template <typename Platform>
void RunLayer(benchmark::State& state, Platform& platform, const LayerCall& call) {
    const host::HwBinding binding(host::HwBinding::kLibraryPorts, platform, bus::kBusTypePci, 0);
    if (binding.status() != hw::kOk) {
        state.SkipWithError("the hardware layer refused its services");
        return;
    }
    // The PHYs leave reset as they do in every bring-up, before the first frame.
    hw::DioSetBits(kAdapterIoBase, hw::kSerialIo, hw::line::PhyResetRelease);
    Measure(state, platform, call);
}

void AdapterInit() {
    hw::AdapterInfo info = {};
    info.BoardId = 0xB1101E5A;
    info.BusKind = hw::kBusKindPci;
    info.IoBase = kAdapterIoBase;
    info.IoLength = 16;
    benchmark::DoNotOptimize(hw::AdapterInit(&info, -1));
    benchmark::DoNotOptimize(info);
}

// The status register of the PHY at management address 1: an answered read frame.
void MiiRead() {
    uint16_t value = 0;
    benchmark::DoNotOptimize(hw::MiiRead(kAdapterIoBase, 1, 1, &value));
    benchmark::DoNotOptimize(value);
}

void EepromReadByte() {
    uint8_t byte = 0;
    benchmark::DoNotOptimize(hw::EepromReadByte(kAdapterIoBase, 0x80, &byte));
    benchmark::DoNotOptimize(byte);
}

// The host's share of every access: the framework routines called straight, with the port
// sequence of one read-modify-write of SerialIo, 150 times (a management frame's worth).
// What a case costs per access on the null platform beyond this is the library's own.
void HostFloor() {
    constexpr uint32_t kPci = bus::kBusTypePci;
    for (int i = 0; i < 150; ++i) {
        uint8_t value = 0;
        DetectWritePortUshort(kPci, 0, kAdapterIoBase + hw::kDioAddress, hw::kSerialIo);
        DetectReadPortUchar(kPci, 0, kAdapterIoBase + hw::kDioData + 1, &value);
        DetectWritePortUshort(kPci, 0, kAdapterIoBase + hw::kDioAddress, hw::kSerialIo);
        DetectWritePortUchar(kPci, 0, kAdapterIoBase + hw::kDioData + 1, value | 4u);
    }
}

void OnAdapter(const std::string& name, LayerCall call) {
    const sim::MachineConfig config = ProbedAdapterMachine();
    benchmark::RegisterBenchmark(name.c_str(), [config, call](benchmark::State& state) {
        sim::Machine machine(config);
        RunLayer(state, machine, call);
    });
}

// Ports only: the layer never reads configuration space.
void OnNull(const std::string& name, LayerCall call) {
    benchmark::RegisterBenchmark(name.c_str(), [call](benchmark::State& state) {
        NullPlatform platform(kNullPortValue, AdapterHeader(0xB110).bytes, 0);
        RunLayer(state, platform, call);
    });
}

const bool registered = [] {
    struct Case {
        const char* name;
        LayerCall call;
    };
    const Case cases[] = {
        {"AdapterInit", AdapterInit}, {"MiiRead", MiiRead}, {"EepromReadByte", EepromReadByte}};
    for (const Case& c : cases) {
        OnAdapter(std::string(c.name) + "/sim", c.call);
        OnNull(std::string(c.name) + "/null", c.call);
    }
    OnAdapter("HostFloor/sim", HostFloor);
    OnNull("HostFloor/null", HostFloor);
    return true;
}();

}  // namespace

}  // namespace bench
