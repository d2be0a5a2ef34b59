#include "bench/machines.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bus/pci_registers.h"
#include "description/machine_file.h"

namespace bench {

namespace {

sim::MachineConfig Load(const char* path) {
    sim::MachineConfig config;
    std::string error;
    if (!description::LoadMachineFile(path, config, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return config;
}

}  // namespace

sim::MachineConfig EmptyMachine() {
    return sim::MachineConfig{};
}

sim::MachineConfig SampleMachine() {
    return Load(VELMAR3_SAMPLE_MACHINE);
}

sim::MachineConfig PopulatedMachine(uint32_t count) {
    sim::MachineConfig config;
    for (uint32_t k = 0; k < count && k < kAllDevices; ++k) {
        sim::PciFunctionConfig f;
        f.bus = static_cast<uint8_t>(k / 32);
        f.device = static_cast<uint8_t>(k % 32);
        f.function = 0;
        f.vendorId = 0x1E5A;
        f.deviceId = 0xC220;
        f.command = 0x0001;
        f.interruptLine = 11;
        f.bars.push_back(sim::BarConfig{true, kAdapterIoBase + 0x10 * (k % 32), 16, false});
        config.pci.push_back(f);
    }
    return config;
}

sim::MachineConfig ProbedAdapterMachine() {
    return Load(VELMAR3_PROBED_MACHINE);
}

sim::MachineConfig TableFixedAdapterMachine() {
    return Load(VELMAR3_TABLE_FIXED_MACHINE);
}

NullHeader AdapterHeader(uint16_t deviceId) {
    NullHeader h = {};
    auto put16 = [&](uint32_t at, uint16_t v) {
        h.bytes[at] = static_cast<uint8_t>(v);
        h.bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    using namespace bus;
    put16(kPciVendorIdOffset, 0x1E5A);
    put16(kPciDeviceIdOffset, deviceId);
    put16(kPciCommandOffset, kPciCommandIoEnable | kPciCommandMemoryEnable | kPciCommandBusMaster);
    const uint32_t bar = kAdapterIoBase | kPciBarIoSpace;
    for (uint32_t i = 0; i < 4; ++i) {
        h.bytes[kPciBar0Offset + i] = static_cast<uint8_t>(bar >> (8 * i));
    }
    h.bytes[kPciInterruptLineOffset] = 11;
    return h;
}

}  // namespace bench
