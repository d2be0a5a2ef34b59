// The service table the entry point registers at attach, slot by slot: the framework call
// each slot makes, with its interface type, bus number, port, width and value, on two
// buses whose numbers cannot be taken for each other.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bus/port_io.h"
#include "hw/services.h"
#include "platform/seam.h"
#include "setup/globals.h"
#include "tests/support/recording_platform.h"

extern "C" int VM3_STDCALL DllMain(void* module, uint32_t reason, void* reserved);

namespace {

using testing_support::PortCall;

class ServiceTable : public ::testing::Test {
  protected:
    void SetUp() override {
        hw::Services = hw::HwServices{};
        setup::HwReady = 0;
        host::Bind(&platform);
        ASSERT_EQ(DllMain(nullptr, 1, nullptr), 1);
        ASSERT_EQ(setup::HwReady, 1u);
    }
    void TearDown() override {
        host::Bind(nullptr);
        bus::SelectBus(0, 0);
    }
    testing_support::RecordingPlatform platform;
};

struct Slot {
    int number;
    std::function<uint32_t()> call;  // through the layer's copy of the table
    uint32_t result;
    bool framework;  // whether the slot calls the framework at all
    bool write;
    unsigned width;
    uint32_t port, value;
};

TEST_F(ServiceTable, EachSlotMakesItsOwnFrameworkCallOnTheCurrentBus) {
    platform.readAnswer = 0xA5C3B7E1;
    platform.writeStatus = 0x1234;
    const hw::HwServices& s = hw::Services;
    int context = 0;
    // A distinct port per slot; every write hands over 0x12345678.
    const Slot slots[] = {
        {1, [&] { return uint32_t{s.ReadPortUchar(0x1011)}; }, 0xE1, true, false, 1, 0x1011, 0xE1},
        {2, [&] { return s.WritePortUchar(0x1022, 0x12345678); }, 0x1234, true, true, 1, 0x1022,
         0x78},
        {3, [&] { return uint32_t{s.ReadPortUshort(0x1033)}; }, 0xB7E1, true, false, 2, 0x1033,
         0xB7E1},
        {4, [&] { return s.WritePortUshort(0x1044, 0x12345678); }, 0x1234, true, true, 2, 0x1044,
         0x5678},
        {5, [&] { return s.ReadPortUlong(0x1055); }, 0xA5C3B7E1, true, false, 4, 0x1055,
         0xA5C3B7E1},
        {6, [&] { return s.WritePortUlong(0x1066, 0x12345678); }, 0x1234, true, true, 4, 0x1066,
         0x12345678},
        {7,
         [&] {
             return static_cast<uint32_t>(s.StartTimer(nullptr, &context, &context, 300, 0, 1));
         },
         0, false, false, 0, 0, 0},
        {8, [&] { return s.CancelTimer(&context, 0x77); }, 0, false, false, 0, 0, 0},
        {9, [&] { return s.Delay(0x1099); }, 0, false, false, 0, 0, 0},
    };
    struct BusChoice {
        uint32_t type, number;
    };
    for (const BusChoice bus : {BusChoice{5, 3}, BusChoice{2, 1}}) {
        bus::SelectBus(bus.type, bus.number);
        for (const Slot& slot : slots) {
            SCOPED_TRACE("slot " + std::to_string(slot.number) + ", bus type " +
                         std::to_string(bus.type) + ", bus " + std::to_string(bus.number));
            platform.ports.clear();
            EXPECT_EQ(slot.call(), slot.result);
            EXPECT_TRUE(platform.os.empty());
            if (!slot.framework) {
                EXPECT_TRUE(platform.ports.empty()) << "a do-nothing slot calls nothing";
                continue;
            }
            ASSERT_EQ(platform.ports.size(), 1u);
            const PortCall& call = platform.ports[0];
            EXPECT_EQ(call.write, slot.write);
            EXPECT_EQ(call.interfaceType, bus.type);
            EXPECT_EQ(call.bus, bus.number);
            EXPECT_EQ(call.port, slot.port);
            EXPECT_EQ(call.width, slot.width);
            EXPECT_EQ(call.value, slot.value);
        }
    }
}

}  // namespace
