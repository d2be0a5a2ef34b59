// The adapter initialisation resets every PHY: its quiet write to each management address
// carries the reset bit.
#include <gtest/gtest.h>

#include <cstring>

#include "hw/adapter_init.h"
#include "tests/native/hw/hw_fixture.h"

namespace {

using hw_test::Bench;
using hw_test::Phy;

TEST(AdapterInitReset, QuietWritesToAllAddressesCarryTheResetBit) {
    Bench bench(hw_test::Adapter(hw_test::StandardImage(), {Phy(7, hw_test::kPhy10Mbps)}));
    hw::AdapterInfo info;
    std::memset(&info, 0, sizeof info);
    info.BoardId = 0xC2101E5A;
    info.BusKind = hw::kBusKindPci;
    info.IoBase = bench.ioBase;
    info.IoLength = 0x10;
    bench.Mark();
    ASSERT_EQ(hw::AdapterInit(&info, -1), hw::kOk);

    const hw_test::MiiBus bus = hw_test::MiiBusTrace(bench.serial);
    ASSERT_GE(bus.driven.size(), 33u + 32 * 65);
    EXPECT_EQ(bus.driven.substr(0, 33), std::string(33, 'z'));
    const auto frames = hw_test::MiiFrames(bus.driven.substr(33, 32 * 65));
    ASSERT_EQ(frames.size(), 32u);
    for (int address = 0; address < 32; ++address) {
        EXPECT_TRUE(frames[address].wellFormed) << address;
        EXPECT_EQ(frames[address].opcode, "01") << address;
        EXPECT_EQ(frames[address].phy, address);
        EXPECT_EQ(frames[address].reg, 0) << address;
        EXPECT_EQ(frames[address].data, 0xCC00) << address;
    }
}

}  // namespace
