#include "bench/machines.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/machine_file.h"

namespace bench {

namespace {

sim::MachineConfig Parse(const std::string& text, const char* name) {
    sim::MachineConfig config;
    std::string error;
    if (!sim::ParseMachine(text, name, config, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return config;
}

constexpr char kProbedAdapter[] = R"({"pci": [{
  "bus": 0, "device": 4, "function": 0, "vendor_id": "0x1E5A", "device_id": "0xB110",
  "command": "0x0007", "interrupt_line": 11, "bars": [{"io": "0x1000", "size": 16}],
  "adapter": {
    "revision": "0x20",
    "eeprom": {"items": [
      {"config_area": [{"config": [17, 34, 51, 68]}, {"checksum": "auto"}, {"end": true}]},
      {"end": true},
      {"at": "0x80"},
      {"node_address": "02a0c9000401"},
      {"node_address": "02a0c9000401"},
      {"node_address": "02a0c9000401"},
      {"node_address": "02a0c9000401", "reversed": true},
      {"node_address": "02a0c9000401", "reversed": true},
      {"end": true}
    ]},
    "phys": [{"address": 1, "id": "0x40005010", "status": "0x7809"}]
  }
}]})";

constexpr char kTableFixedAdapter[] = R"({"pci": [{
  "bus": 0, "device": 4, "function": 0, "vendor_id": "0x1E5A", "device_id": "0xC220",
  "command": "0x0007", "interrupt_line": 11, "bars": [{"io": "0x1000", "size": 16}],
  "adapter": {"revision": "0x20", "eeprom": null}
}]})";

}  // namespace

sim::MachineConfig EmptyMachine() {
    return sim::MachineConfig{};
}

sim::MachineConfig SampleMachine() {
    sim::MachineConfig config;
    std::string error;
    if (!sim::LoadMachineFile(VELMAR3_SAMPLE_MACHINE, config, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return config;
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
    return Parse(kProbedAdapter, "probed adapter");
}

sim::MachineConfig TableFixedAdapterMachine() {
    return Parse(kTableFixedAdapter, "table-fixed adapter");
}

NullHeader AdapterHeader(uint16_t deviceId) {
    NullHeader h = {};
    auto put16 = [&](uint32_t at, uint16_t v) {
        h.bytes[at] = static_cast<uint8_t>(v);
        h.bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(0x00, 0x1E5A);
    put16(0x02, deviceId);
    put16(0x04, 0x0007);
    const uint32_t bar = kAdapterIoBase | 1;
    for (uint32_t i = 0; i < 4; ++i) {
        h.bytes[0x10 + i] = static_cast<uint8_t>(bar >> (8 * i));
    }
    h.bytes[0x3C] = 11;
    return h;
}

}  // namespace bench
