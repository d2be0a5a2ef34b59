// What the EEPROM and the management bus record of a transfer, byte by byte and frame by
// frame, as the hardware layer drives them through SerialIo.
#include <gtest/gtest.h>

#include "hw/dio.h"
#include "hw/eeprom.h"
#include "hw/mii.h"
#include "tests/native/hw/hw_fixture.h"

namespace {

using hw_test::Bench;
using Kind = sim::EepromEvent::Kind;

const sim::Observations& Seen(Bench& bench) {
    return bench.machine->PciAdapter(0, 4, 0)->observations();
}

TEST(Observations, EepromRandomReadIsSelectAddressSelectAndTheByteSent) {
    hw_test::EepromImage image = hw_test::StandardImage();
    image.At(0x42).Byte(0x5A);
    Bench bench{hw_test::Adapter(image, {})};
    uint8_t byte = 0;
    ASSERT_EQ(hw::EepromReadByte(bench.ioBase, 0x42, &byte), hw::kOk);
    ASSERT_EQ(byte, 0x5A);

    const std::vector<sim::EepromEvent>& e = Seen(bench).eeprom;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_TRUE(e[0].kind == Kind::Select && e[0].value == 0xA0 && e[0].acknowledged);
    EXPECT_TRUE(e[1].kind == Kind::WordAddress && e[1].value == 0x42 && e[1].acknowledged);
    EXPECT_TRUE(e[2].kind == Kind::Select && e[2].value == 0xA1 && e[2].acknowledged);
    EXPECT_TRUE(e[3].kind == Kind::Data && e[3].address == 0x42 && e[3].value == 0x5A);
    size_t writes = 0;
    for (const hw_test::SerialAccess& a : bench.serial) {
        writes += a.write ? 1 : 0;
    }
    EXPECT_EQ(Seen(bench).serialWrites, writes);
}

TEST(Observations, AnEepromThatFallsSilentIsRecordedAsTheByteItRefused) {
    sim::AdapterConfig adapter = hw_test::Adapter(hw_test::StandardImage(), {});
    adapter.eepromSilentAfter = 1;  // the select byte, then nothing
    Bench bench{adapter};
    uint8_t byte = 0;
    EXPECT_NE(hw::EepromReadByte(bench.ioBase, 0x10, &byte), hw::kOk);

    const std::vector<sim::EepromEvent>& e = Seen(bench).eeprom;
    ASSERT_GE(e.size(), 2u);
    EXPECT_TRUE(e[0].kind == Kind::Select && e[0].acknowledged);
    EXPECT_TRUE(e[1].kind == Kind::WordAddress && e[1].value == 0x10 && !e[1].acknowledged);
}

TEST(Observations, ManagementFramesCarryAddressRegisterDirectionAnswerAndData) {
    Bench bench{hw_test::Adapter(hw_test::StandardImage(), {hw_test::Phy(5, 0x4000501A)})};
    hw::DioSetBits(bench.ioBase, hw::kSerialIo, hw_test::kPhyResetRelease);
    uint16_t value = 0;
    EXPECT_EQ(hw::MiiRead(bench.ioBase, 5, 3, &value), hw::kOk);
    EXPECT_NE(hw::MiiRead(bench.ioBase, 6, 1, &value), hw::kOk);
    EXPECT_EQ(hw::MiiWrite(bench.ioBase, 5, 0, 0x1200), hw::kOk);

    const std::vector<sim::MdioFrame>& f = Seen(bench).mdio;
    ASSERT_EQ(f.size(), 3u);
    EXPECT_TRUE(f[0].read && f[0].phy == 5 && f[0].reg == 3 && f[0].answered &&
                f[0].data == 0x501A);
    EXPECT_TRUE(f[1].read && f[1].phy == 6 && f[1].reg == 1 && !f[1].answered);
    EXPECT_TRUE(!f[2].read && f[2].phy == 5 && f[2].reg == 0 && f[2].data == 0x1200);
}

TEST(Observations, ClearingStartsAFreshRecord) {
    Bench bench{hw_test::Adapter(hw_test::StandardImage(), {})};
    uint8_t byte = 0;
    hw::EepromReadByte(bench.ioBase, 0, &byte);
    bench.machine->PciAdapter(0, 4, 0)->ClearObservations();
    EXPECT_TRUE(Seen(bench).eeprom.empty());
    EXPECT_EQ(Seen(bench).serialWrites, 0u);
}

}  // namespace
