// A framework port read that fails stores nothing: each port routine must then answer all
// ones of its width, as an absent device would, never a value of its own making.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bus/port_io.h"
#include "description/machine_file.h"
#include "host/platform.h"
#include "sim/machine.h"

namespace {

// An adapter at I/O base 0x1000 on bus 0; its host command register reads 0.
std::unique_ptr<sim::Machine> MachineFailingRead(int failAt) {
    const std::string json = R"({"pci":[{"bus":0,"device":8,"function":0,
      "vendor_id":"0x1E5A","device_id":"0xB110","command":"0x0007",
      "bars":[{"io":"0x1000","size":16}],"adapter":{"revision":"0x23"}}],
      "faults":{"port_read_fail_at":)" +
                             std::to_string(failAt) + "}}";
    sim::MachineConfig config;
    std::string error;
    EXPECT_TRUE(description::ParseMachine(json, "test machine", config, error)) << error;
    return std::make_unique<sim::Machine>(config);
}

TEST(FailedPortRead, EveryWidthAnswersAllOnesAndOnlyForTheFailedRead) {
    struct Case {
        unsigned width;
        uint32_t allOnes;
        uint32_t (*read)(uint32_t);
    };
    const Case cases[] = {
        {1, 0xFF, [](uint32_t p) -> uint32_t { return bus::PortReadUchar(p); }},
        {2, 0xFFFF, [](uint32_t p) -> uint32_t { return bus::PortReadUshort(p); }},
        {4, 0xFFFFFFFF, [](uint32_t p) -> uint32_t { return bus::PortReadUlong(p); }},
    };
    bus::CurrentBusType = bus::kBusTypePci;
    bus::CurrentBusNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        std::unique_ptr<sim::Machine> machine = MachineFailingRead(2);
        host::Bind(machine.get());
        const uint32_t before = c.read(0x1000);
        EXPECT_NE(before, c.allOnes) << "the register must not read all ones by itself";
        EXPECT_EQ(c.read(0x1000), c.allOnes);
        EXPECT_EQ(c.read(0x1000), before);
        EXPECT_EQ(machine->stats().port_reads, 3u);
        host::Bind(nullptr);
    }
    bus::CurrentBusType = 0;
}

}  // namespace
