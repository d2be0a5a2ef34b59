// The machines the benchmarks run on, as simulator descriptions and as the fixed answers of
// the null platform.
#pragma once

#include <cstdint>

#include "bench/null_platform.h"
#include "sim/config.h"

namespace bench {

// Device numbers on all 32 buses.
constexpr uint32_t kAllDevices = 32 * 32;
// The one adapter of the single-adapter machines: bus 0, device 4, function 0.
constexpr uint32_t kAdapterSlot = 4;
constexpr uint32_t kAdapterIoBase = 0x1000;

sim::MachineConfig EmptyMachine();
// tool/sample_machine.json, the command's built-in machine.
sim::MachineConfig SampleMachine();
// Function 0 of the first count device numbers (bus 0 device 0 upward) is an adapter of
// model 0xC220 with its I/O range in base address register 0; every function 1 is absent.
sim::MachineConfig PopulatedMachine(uint32_t count);
// One adapter whose PHY the model leaves open (0xB110) with every EEPROM item the layer
// reads: configuration area with its checksum, three plain and two reversed node-address
// copies, and a PHY 0x40005010 at management address 1.
sim::MachineConfig ProbedAdapterMachine();
// One adapter whose model fixes the PHY (0xC220).
sim::MachineConfig TableFixedAdapterMachine();

// The header every present function answers with on the null platform: the model, I/O
// decoding on, an I/O base address register 0 at kAdapterIoBase.
struct NullHeader {
    uint8_t bytes[NullPlatform::kHeaderLength];
};
NullHeader AdapterHeader(uint16_t deviceId);

// What a null platform answers for the machines above: the port value, and the header
// given to the first count device numbers.
constexpr uint8_t kNullPortValue = 0x00;

}  // namespace bench
