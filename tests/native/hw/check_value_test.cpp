// The EEPROM check value and the bit reversal of node-address bytes.
#include <gtest/gtest.h>

#include "hw/eeprom_items.h"

namespace {

uint16_t CheckOf(std::initializer_list<uint8_t> bytes) {
    uint16_t check = hw::kCheckValueStart;
    for (uint8_t byte : bytes) {
        check = hw::CheckValueUpdate(byte, check);
    }
    return check;
}

TEST(CheckValueUpdate, KnownVectors) {
    EXPECT_EQ(CheckOf({0x61, 0x62, 0x63}), 0x02B4);
    EXPECT_EQ(CheckOf({0, 0, 0, 0, 0, 0}), 0xEAED);
    EXPECT_EQ(CheckOf({}), 1);
}

TEST(CheckValueUpdate, FeedbackTapsShiftByShift) {
    // 0x8000, input 0: bit 15 feeds a 1 into bit 0, which walks up to bit 6 after seven
    // more shifts and feeds back once more: 0x0081.
    EXPECT_EQ(hw::CheckValueUpdate(0x00, 0x8000), 0x0081);
    // 0x8000, input 1 first: incoming bit and bit 15 cancel, the register empties.
    EXPECT_EQ(hw::CheckValueUpdate(0x80, 0x8000), 0x0000);
    // 0x0100: tap 8 feeds at once (0x0201), tap 11 three shifts later (0x1009), and at
    // the eighth shift taps 15 and 6 cancel: 0x0090.
    EXPECT_EQ(hw::CheckValueUpdate(0x00, 0x0100), 0x0090);
}

TEST(ReverseByteBits, MirrorsEveryBitAndIsItsOwnInverse) {
    EXPECT_EQ(hw::ReverseByteBits(0x01), 0x80);
    EXPECT_EQ(hw::ReverseByteBits(0x80), 0x01);
    EXPECT_EQ(hw::ReverseByteBits(0x02), 0x40);
    EXPECT_EQ(hw::ReverseByteBits(0x0F), 0xF0);
    EXPECT_EQ(hw::ReverseByteBits(0x12), 0x48);
    EXPECT_EQ(hw::ReverseByteBits(0x00), 0x00);
    EXPECT_EQ(hw::ReverseByteBits(0xFF), 0xFF);
    for (unsigned b = 0; b < 256; ++b) {
        EXPECT_EQ(hw::ReverseByteBits(hw::ReverseByteBits(static_cast<uint8_t>(b))), b);
    }
}

}  // namespace
