// The hardware layer's status codes are numbers its hosts compare with: each one as the
// number it is, written out, from the operation and the condition that return it on a
// simulated adapter.  A named constant with the wrong number fails here even where every
// caller compares with the same constant.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "hw/adapter_init.h"
#include "hw/dio.h"
#include "hw/eeprom.h"
#include "hw/eeprom_items.h"
#include "hw/mii.h"
#include "hw/services.h"
#include "tests/native/hw/hw_fixture.h"

namespace {

using hw_test::Bench;
using hw_test::EepromImage;
using hw_test::Phy;

hw::AdapterInfo Block(uint32_t boardId, uint32_t busKind, uint32_t ioBase) {
    hw::AdapterInfo info;
    std::memset(&info, 0, sizeof info);
    info.BoardId = boardId;
    info.BusKind = busKind;
    info.IoBase = ioBase;
    info.IoLength = 0x10;
    return info;
}

sim::AdapterConfig WithoutEeprom(std::vector<sim::PhyConfig> phys = {}) {
    sim::AdapterConfig adapter = hw_test::Adapter(hw_test::StandardImage(), std::move(phys));
    adapter.eeprom.reset();
    return adapter;
}

// AdapterInit of a 0xC210 (PCI, bus kind 1) on this adapter.
uint32_t Init(const sim::AdapterConfig& adapter, uint32_t boardId = 0xC2101E5A,
              uint32_t busKind = 1) {
    Bench bench(adapter, hw_test::Bus::Pci, static_cast<uint16_t>(boardId >> 16));
    hw::AdapterInfo info = Block(boardId, busKind, bench.ioBase);
    return hw::AdapterInit(&info, -1);
}

uint32_t FindItem(const EepromImage& image, uint8_t tag, uint8_t list) {
    Bench bench(hw_test::Adapter(image, {}));
    uint8_t item[hw::kItemBufferSize] = {tag};
    uint16_t position = 0;
    return hw::EepromFindItem(bench.ioBase, 1, list, item, &position);
}

TEST(StatusCodes, EachConditionReturnsItsNumber) {
    const sim::PhyConfig phy10 = Phy(1, hw_test::kPhy10Mbps);
    EepromImage noGoodCopy;
    noGoodCopy.At(0).ConfigArea({1, 2, 3, 4}).End();
    noGoodCopy.At(0x80).NodeCopy(hw_test::kMacA, false, false).End();
    EepromImage badChecksum = hw_test::StandardImage();
    badChecksum.bytes[0x04] ^= 0xFF;
    EepromImage noArea;
    noArea.At(0).Small(2, {7}).End();

    struct Case {
        const char* what;
        std::function<uint32_t()> run;
        uint32_t status;
    };
    const Case cases[] = {
        {"HwRegister without a table", [] { return hw::HwRegister(nullptr, nullptr); }, 0x101},
        {"AdapterInit without a block", [] { return hw::AdapterInit(nullptr, -1); }, 0x101},
        {"AdapterInit, no node-address copy with a good check value",
         [&] { return Init(hw_test::Adapter(noGoodCopy, {phy10})); }, 0x103},
        {"EepromReadNodeAddress, no good copy",
         [&] {
             Bench bench(hw_test::Adapter(noGoodCopy, {}));
             uint8_t address[6], reversed[6];
             return hw::EepromReadNodeAddress(bench.ioBase, address, reversed);
         },
         0x103},
        {"AdapterInit, checksum wrong",
         [&] { return Init(hw_test::Adapter(badChecksum, {phy10})); }, 0x104},
        {"EepromVerifyChecksum, no configuration area",
         [&] {
             Bench bench(hw_test::Adapter(noArea, {}));
             return hw::EepromVerifyChecksum(bench.ioBase);
         },
         0x104},
        {"EepromReadSmallItem, EEPROM not valid",
         [] {
             Bench bench(hw_test::Adapter(hw_test::StandardImage(), {}));
             uint8_t out[hw::kConfigBytes] = {};
             return hw::EepromReadSmallItem(bench.ioBase, 0, hw::kItemConfiguration, out);
         },
         0x105},
        {"EepromReadSmallItem, no item of the type",
         [] {
             Bench bench(hw_test::Adapter(hw_test::StandardImage(), {}));
             uint8_t out[hw::kConfigBytes] = {};
             return hw::EepromReadSmallItem(bench.ioBase, 1, 6, out);
         },
         0x105},
        {"AdapterInit, bus kind 0",
         [&] { return Init(hw_test::Adapter(hw_test::StandardImage(), {phy10}), 0xC2101E5A, 0); },
         0x106},
        {"AdapterInit, bus kind 5",
         [&] { return Init(hw_test::Adapter(hw_test::StandardImage(), {phy10}), 0xC2101E5A, 5); },
         0x106},
        {"AdapterInit, board 0xC2601E5A",
         [&] { return Init(hw_test::Adapter(hw_test::StandardImage(), {phy10}), 0xC2601E5A); },
         0x108},
        {"AdapterInit, no PHY", [] { return Init(hw_test::Adapter(hw_test::StandardImage(), {})); },
         0x109},
        {"AdapterInit, 0xC210 with its PHY at address 31",
         [] {
             return Init(
                 hw_test::Adapter(hw_test::StandardImage(), {Phy(31, hw_test::kPhy10Mbps)}));
         },
         0x10A},
        {"AdapterInit, the EEPROM does not answer", [&] { return Init(WithoutEeprom({phy10})); },
         0x10B},
        {"EepromVerifyChecksum, the EEPROM does not answer",
         [] {
             Bench bench(WithoutEeprom());
             return hw::EepromVerifyChecksum(bench.ioBase);
         },
         0x10B},
        {"EepromReadByte, no acknowledge",
         [] {
             Bench bench(WithoutEeprom());
             uint8_t byte = 0;
             return hw::EepromReadByte(bench.ioBase, 0x20, &byte);
         },
         0x701},
        {"EepromFindItem, the EEPROM does not answer",
         [] {
             Bench bench(WithoutEeprom());
             uint8_t item[hw::kItemBufferSize] = {0x82};
             uint16_t position = 0;
             return hw::EepromFindItem(bench.ioBase, 1, hw::kList3, item, &position);
         },
         0x701},
        {"EepromFindItem, end tag of list 3 first",
         [] { return FindItem(hw_test::StandardImage(), hw::SmallTag(9), hw::kList3); }, 0x703},
        {"EepromFindItem, list 1 ends before the configuration area",
         [&] { return FindItem(noArea, hw::SmallTag(hw::kItemChecksum), hw::kList2); }, 0x703},
        {"EepromReadByte, offset 256",
         [] {
             Bench bench(hw_test::Adapter(hw_test::StandardImage(), {}));
             uint8_t byte = 0;
             return hw::EepromReadByte(bench.ioBase, 256, &byte);
         },
         0x704},
        {"EepromRead from 255, two bytes",
         [] {
             Bench bench(hw_test::Adapter(hw_test::StandardImage(), {}));
             uint8_t bytes[2] = {};
             return hw::EepromRead(bench.ioBase, 255, 2, bytes);
         },
         0x704},
        {"EepromFindItem, the walk passes offset 255",
         [] {
             EepromImage zeros;
             zeros.bytes.fill(0x00);
             return FindItem(zeros, hw::SmallTag(9), hw::kList3);
         },
         0x704},
        {"MiiRead, no PHY at the address",
         [] {
             Bench bench(hw_test::Adapter(hw_test::StandardImage(), {Phy(5, hw_test::kPhy10Mbps)}));
             hw::DioSetBits(bench.ioBase, hw::kSerialIo, hw_test::kPhyResetRelease);
             uint16_t value = 0;
             return hw::MiiRead(bench.ioBase, 6, 1, &value);
         },
         0x705},
        {"MiiRead, the PHY answers",
         [] {
             Bench bench(hw_test::Adapter(hw_test::StandardImage(), {Phy(5, hw_test::kPhy10Mbps)}));
             hw::DioSetBits(bench.ioBase, hw::kSerialIo, hw_test::kPhyResetRelease);
             uint16_t value = 0;
             return hw::MiiRead(bench.ioBase, 5, 1, &value);
         },
         0},
        {"AdapterInit, everything in order",
         [&] { return Init(hw_test::Adapter(hw_test::StandardImage(), {phy10})); }, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.status) << c.what << ": expected 0x" << std::hex << c.status;
    }
}

}  // namespace
