// The port routines pass the current bus to the framework and keep exact widths, and a
// framework port read that fails stores nothing: each port routine must then answer all
// ones of its width, as an absent device would, never a value of its own making.
#include "bus/port_io.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "description/machine_file.h"
#include "host/platform.h"
#include "sim/machine.h"
#include "tests/support/recording_platform.h"

namespace {

class PortRoutines : public ::testing::Test {
  protected:
    void SetUp() override {
        host::Bind(&platform);
        bus::CurrentBusType = 5;
        bus::CurrentBusNumber = 0;
    }
    void TearDown() override {
        host::Bind(nullptr);
        bus::CurrentBusType = 0;
        bus::CurrentBusNumber = 0;
    }
    testing_support::RecordingPlatform platform;
};

TEST_F(PortRoutines, ReadsPassBusTypeBusPortAndALocalOfTheirWidth) {
    struct Case {
        unsigned width;
        uint32_t expected;
        uint32_t (*read)(uint32_t);
    };
    const Case cases[] = {
        {1, 0xE1, [](uint32_t p) -> uint32_t { return bus::PortReadUchar(p); }},
        {2, 0xB7E1, [](uint32_t p) -> uint32_t { return bus::PortReadUshort(p); }},
        {4, 0xA5C3B7E1, [](uint32_t p) -> uint32_t { return bus::PortReadUlong(p); }},
    };
    for (const Case& c : cases) {
        platform.ports.clear();
        EXPECT_EQ(c.read(0x1000), c.expected) << "width " << c.width;
        ASSERT_EQ(platform.ports.size(), 1u);
        const auto& call = platform.ports[0];
        EXPECT_FALSE(call.write);
        EXPECT_EQ(call.interfaceType, 5u);
        EXPECT_EQ(call.bus, 0u);
        EXPECT_EQ(call.port, 0x1000u);
        EXPECT_EQ(call.width, c.width);
        EXPECT_NE(call.address, nullptr);
    }
}

TEST_F(PortRoutines, WritesKeepTheLowBitsAndHandBackTheFrameworkStatus) {
    struct Case {
        unsigned width;
        uint32_t written;
        uint32_t (*write)(uint32_t, uint32_t);
    };
    const Case cases[] = {
        {1, 0x78, bus::PortWriteUchar},
        {2, 0x5678, bus::PortWriteUshort},
        {4, 0x12345678, bus::PortWriteUlong},
    };
    for (const Case& c : cases) {
        platform.ports.clear();
        EXPECT_EQ(c.write(0x1C0E, 0x12345678), 0x1234u);
        ASSERT_EQ(platform.ports.size(), 1u);
        EXPECT_TRUE(platform.ports[0].write);
        EXPECT_EQ(platform.ports[0].port, 0x1C0Eu) << "the routines add nothing to the port";
        EXPECT_EQ(platform.ports[0].width, c.width);
        EXPECT_EQ(platform.ports[0].value, c.written);
    }
}

TEST_F(PortRoutines, FollowTheBusGlobalsAtEveryCall) {
    bus::PortReadUchar(0x10);
    bus::CurrentBusType = 2;
    bus::CurrentBusNumber = 1;
    bus::PortWriteUshort(0x3000, 1);
    ASSERT_EQ(platform.ports.size(), 2u);
    EXPECT_EQ(platform.ports[0].interfaceType, 5u);
    EXPECT_EQ(platform.ports[0].bus, 0u);
    EXPECT_EQ(platform.ports[1].interfaceType, 2u);
    EXPECT_EQ(platform.ports[1].bus, 1u);
}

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
