// Configuration access as its callers see it: the status of each request, as the numbers
// they are.  Through the exports only zero and non-zero show; here the numbers do.
#include "bus/pci_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bus/probe_io_base.h"
#include "host/platform.h"
#include "sim/config.h"
#include "sim/machine.h"
#include "tests/support/recording_platform.h"

namespace {

using Request = uint32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t, void*);

struct Operation {
    const char* name;
    Request request;
};
constexpr Operation kRead = {"PciReadConfig", bus::PciReadConfig};
constexpr Operation kWrite = {"PciWriteConfig", bus::PciWriteConfig};

class PciConfig : public ::testing::Test {
  protected:
    // The state at load: the device not open.
    void SetUp() override { bus::DetectionDevice = nullptr; }
    void TearDown() override {
        host::Bind(nullptr);
        bus::DetectionDevice = nullptr;
    }
};

TEST_F(PciConfig, FailedOpenHandsBackItsLastErrorOnceThen0xC0040000) {
    const std::vector<std::string> oneOpen = {"CreateFileA \\\\.\\NetDTect", "GetLastError"};
    for (uint32_t error : {2u, 5u, 0x12345678u}) {
        for (const auto& [first, then] : {std::pair{kRead, kWrite}, std::pair{kWrite, kRead}}) {
            SCOPED_TRACE(std::string(first.name) + " first, last error " + std::to_string(error));
            bus::DetectionDevice = nullptr;
            testing_support::RecordingPlatform platform;
            platform.openError = error;
            host::Bind(&platform);
            uint8_t buffer[4] = {};
            EXPECT_EQ(first.request(0, 5, 0x10, 4, buffer), error);
            EXPECT_EQ(then.request(0, 5, 0x10, 4, buffer), 0xC0040000u);
            EXPECT_EQ(first.request(1, 8, 0, 4, buffer), 0xC0040000u);
            EXPECT_EQ(platform.os, oneOpen) << "one open, never tried again, no request";
        }
    }
}

// A zero last error would read as success to callers that only tell 0 from the rest.
TEST_F(PciConfig, FailedOpenWithoutALastErrorStillFails) {
    testing_support::RecordingPlatform platform;
    platform.openError = 0;
    host::Bind(&platform);
    uint8_t buffer[4] = {};
    EXPECT_EQ(bus::PciReadConfig(0, 5, 0x10, 4, buffer), 0xC0040000u);
    EXPECT_EQ(bus::PciReadConfig(0, 5, 0x10, 4, buffer), 0xC0040000u);
    EXPECT_EQ(platform.os.size(), 2u);
}

TEST_F(PciConfig, RequestsTheDeviceRefusesAre0xC0040000AndKeepTheHandle) {
    sim::MachineConfig config;
    config.detectionDevice = sim::DetectionDevice::Refuses;
    sim::Machine machine(config);
    host::Bind(&machine);
    uint8_t buffer[64] = {};
    EXPECT_EQ(bus::PciReadConfig(0, 0, 0, 64, buffer), 0xC0040000u);
    EXPECT_EQ(bus::PciWriteConfig(0, 0, 0x10, 4, buffer), 0xC0040000u);
    EXPECT_EQ(bus::PciReadConfig(0, 0, 0, 64, buffer), 0xC0040000u);
    EXPECT_TRUE(plat::Opened(bus::DetectionDevice));
    EXPECT_EQ(machine.stats().device_opens, 1u);
    EXPECT_EQ(machine.stats().ioctls, 3u);
}

TEST_F(PciConfig, AnsweredRequestsAreZeroAndAFailedProbeIs0xC0000001) {
    sim::MachineConfig config;
    sim::PciFunctionConfig function;
    function.device = 5;
    function.vendorId = 0x1E5A;
    function.deviceId = 0xB110;
    sim::BarConfig memory;
    memory.io = false;
    memory.base = 0xF0000000;
    memory.size = 4096;
    sim::BarConfig io;
    io.io = true;
    io.base = 0x1001;
    io.size = 16;
    function.bars = {memory, io};
    config.pci.push_back(function);
    sim::Machine machine(config);
    host::Bind(&machine);

    uint8_t header[64] = {};
    EXPECT_EQ(bus::PciReadConfig(0, 5, 0, 64, header), 0u);
    EXPECT_EQ(header[0] | header[1] << 8, 0x1E5A);
    uint32_t ioBase = 0xEEEE, length = 0xEEEE;
    EXPECT_EQ(bus::ProbeIoBase(5, 0, 0, &ioBase, &length), 0xC0000001u) << "a memory register";
    EXPECT_EQ(ioBase, 0xEEEEu);
    EXPECT_EQ(bus::ProbeIoBase(5, 0, 1, &ioBase, &length), 0u);
    EXPECT_EQ(ioBase, 0x1000u);
    EXPECT_EQ(length, 16u);
}

}  // namespace
