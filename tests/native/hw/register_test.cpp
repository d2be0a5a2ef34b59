// Registration of the host services with the hardware layer.
#include <gtest/gtest.h>

#include "hw/services.h"
#include "setup/null_services.h"

namespace {

uint8_t ReadA(uint32_t) {
    return 0xA1;
}
uint8_t ReadB(uint32_t) {
    return 0xB2;
}
uint32_t Write8(uint32_t, uint32_t) {
    return 0;
}
uint16_t Read16(uint32_t) {
    return 0;
}
uint32_t Read32(uint32_t) {
    return 0;
}

hw::HwServices Table(uint8_t (*read)(uint32_t)) {
    return {read,
            Write8,
            Read16,
            Write8,
            Read32,
            Write8,
            setup::NullService6,
            setup::NullService2,
            setup::NullService1};
}

TEST(HwRegister, CopiesTheTableSoItNeedNotOutliveTheCall) {
    {
        hw::HwServices table = Table(ReadA);
        ASSERT_EQ(hw::HwRegister(&table, nullptr), hw::kOk);
        table.ReadPortUchar = ReadB;
    }
    EXPECT_EQ(hw::Services.ReadPortUchar(0), 0xA1);
}

TEST(HwRegister, FillsTheLayerIdInOrder) {
    hw::HwServices table = Table(ReadA);
    hw::LayerId id = {0xFFFF, 0xFFFF};
    ASSERT_EQ(hw::HwRegister(&table, &id), hw::kOk);
    EXPECT_EQ(id.First, 2);
    EXPECT_EQ(id.Second, 0);
}

TEST(HwRegister, NullTableKeepsTheEarlierRegistration) {
    hw::HwServices table = Table(ReadB);
    ASSERT_EQ(hw::HwRegister(&table, nullptr), hw::kOk);
    hw::LayerId id = {7, 7};
    EXPECT_EQ(hw::HwRegister(nullptr, &id), hw::kMissingArgument);
    EXPECT_EQ(id.First, 7) << "a refused registration changes nothing";
    EXPECT_EQ(hw::Services.ReadPortUchar(0), 0xB2);
}

}  // namespace
