// Adapter initialisation on whole simulated adapters: the filled block, every failure and
// what the block holds after it, and the cost of one run.
#include "hw/adapter_init.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/native/hw/hw_fixture.h"

namespace {

using hw_test::Bench;
using hw_test::Bus;
using hw_test::EepromImage;
using hw_test::kMacA;
using hw_test::Phy;

constexpr uint32_t kBoardC210 = 0xC2101E5A;
constexpr uint32_t kBoardC220 = 0xC2201E5A;
constexpr uint32_t kEisaBoard = 0x10D15A1E;

hw::AdapterInfo Block(uint32_t boardId, uint32_t busKind, uint32_t ioBase) {
    hw::AdapterInfo info;
    std::memset(&info, 0, sizeof info);
    info.BoardId = boardId;
    info.BusKind = busKind;
    info.IoBase = ioBase;
    info.IoLength = 0x10;
    return info;
}

// The block a successful run leaves, from its inputs and what the adapter holds.
hw::AdapterInfo Filled(const hw::AdapterInfo& in, const hw_test::Mac& mac, uint8_t kind,
                       uint8_t cls, uint16_t info, uint8_t revision,
                       std::array<uint8_t, 4> config) {
    hw::AdapterInfo out = in;
    out.InitFlag1 = 1;
    out.InitFlag2 = 1;
    for (int i = 0; i < 6; ++i) {
        out.NodeAddress[i] = mac[i];
        out.NodeAddressReversed[i] = description::eeprom::ReverseBits(mac[i]);
    }
    out.Phy = {kind, cls, info};
    out.InitWord = 0;
    out.RevisionFlag = revision == 0x10 ? 1 : 0;
    out.InitByte1 = out.InitByte2 = out.InitByte3 = 2;
    out.InitByte4 = 0x0F;
    out.MaxFrameSize = 1514;
    out.LinkFlag = kind == 1 ? 1 : 0;
    out.LineSpeed = kind == 1 ? 10000000 : 100000000;
    out.RevisionParam = revision > 0x10 ? 10 : 5;
    out.ChipRevision = revision;
    out.InitDword = 0;
    std::memcpy(out.ConfigBytes, config.data(), 4);
    return out;
}

::testing::AssertionResult SameBlock(const hw::AdapterInfo& a, const hw::AdapterInfo& b) {
    const auto* pa = reinterpret_cast<const uint8_t*>(&a);
    const auto* pb = reinterpret_cast<const uint8_t*>(&b);
    for (size_t i = 0; i < sizeof a; ++i) {
        if (pa[i] != pb[i]) {
            return ::testing::AssertionFailure()
                   << "byte " << i << ": 0x" << std::hex << int(pa[i]) << " != 0x" << int(pb[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

bool ResetHappened(const Bench& bench) {
    for (const auto& a : bench.portLog) {
        if (a.write && a.width == 4 && a.port == 0x00 && a.value == 0x8000) {
            return true;
        }
    }
    return false;
}

TEST(AdapterInit, FillsTheWholeBlockFromAZeroBlockWithFourInputs) {
    Bench bench(hw_test::Adapter(hw_test::StandardImage(), {Phy(1, hw_test::kPhy10Mbps)}, 0x20));
    hw::AdapterInfo info = Block(kBoardC210, hw::kBusKindPci, bench.ioBase);
    const hw::AdapterInfo before = info;
    bench.Mark();
    ASSERT_EQ(hw::AdapterInit(&info, -1), hw::kOk);
    EXPECT_TRUE(
        SameBlock(info, Filled(before, kMacA, 1, 1, 0x9001, 0x20, {0x11, 0x22, 0x33, 0x44})));

    // One whole run, in EEPROM byte reads (482 accesses, 126 reads each) and the rest:
    //   node address: 100 bytes (plain copies 14 + 17 + 20, mirrored 23 + 26)
    //   checksum: area found in list 1 (tag, length, 12 bytes: 15), checksum item in list 2
    //     (tag at 0, tag at 3, tag at 8 and 3 bytes: 6), bytes 0..8 (9): 30 bytes
    //   configuration item: tag at 0, tag at 3 and its 5 bytes: 7 bytes
    //   137 bytes x 482 = 66034 accesses, x 126 = 17262 reads
    //   revision read: 2 accesses, 1 read
    //   controller reset: 21781 accesses, 5445 reads (1 command write, revision read 2,
    //     NetworkConfig 2, PhyResetRelease 4, release 4, 33 cycles x 8, 32 writes x 672)
    //   discovery: line test 2, revision 2, status at 0 unanswered 602, at 1 answered 634,
    //     registers 2 and 3 2 x 634: 2508 accesses, 654 reads
    //   total 66034 + 2 + 21781 + 2508 = 90325 accesses; 17262 + 1 + 5445 + 654 = 23362 reads.
    EXPECT_EQ(bench.Accesses(), 90325u);
    EXPECT_EQ(bench.Reads(), 23362u);
    EXPECT_EQ(bench.delays, (std::vector<uint32_t>{2, 250}));
}

TEST(AdapterInit, EisaBoardOfAnyRevisionDigit) {
    for (uint32_t id : {0x10D15A1Eu, 0x13D15A1Eu, 0x1FD15A1Eu, 0x20D15A1Eu, 0x2AD15A1Eu}) {
        Bench bench(hw_test::Adapter(hw_test::StandardImage(), {Phy(1, hw_test::kPhy100Mbps)}),
                    Bus::Eisa);
        hw::AdapterInfo info = Block(id, hw::kBusKindEisa, bench.ioBase);
        hw::AdapterInfo expected = Block(id & 0xF0FFFFFF, hw::kBusKindEisa, bench.ioBase);
        bench.Mark();
        ASSERT_EQ(hw::AdapterInit(&info, -1), hw::kOk) << std::hex << id;
        EXPECT_TRUE(
            SameBlock(info, Filled(expected, kMacA, 2, 1, 0x8001, 0x20, {0x11, 0x22, 0x33, 0x44})))
            << std::hex << id;
        bool eisaPort = false;
        for (const auto& a : bench.portLog) {
            eisaPort = eisaPort || (a.write && a.width == 1 && a.port == 0xCE8 && a.value == 0);
        }
        EXPECT_TRUE(eisaPort) << "the EISA reset port is written";
    }
}

TEST(AdapterInit, RefusedBeforeAnyAccess) {
    EXPECT_EQ(hw::AdapterInit(nullptr, -1), hw::kMissingArgument);

    struct Case {
        const char* what;
        uint32_t boardId, busKind;
        hw::Status status;
        uint32_t boardIdAfter;
    };
    const Case cases[] = {
        {"bus kind 0", kBoardC210, 0, hw::kBadBusKind, kBoardC210},
        {"bus kind 3", kBoardC210, 3, hw::kBadBusKind, kBoardC210},
        {"bus kind 5 (the OS's PCI number)", kBoardC210, 5, hw::kBadBusKind, kBoardC210},
        {"EISA kind with an EISA-looking id not listed", 0x35D15A1E, 2, hw::kUnknownBoard,
         0x30D15A1E},
        {"EISA id on PCI", kEisaBoard, 1, hw::kUnknownBoard, kEisaBoard},
        {"PCI id on EISA", kBoardC210, 2, hw::kUnknownBoard, 0xC0101E5A},
        {"PCI id with the EISA revision digit changed", 0xC1101E5A, 1, hw::kUnknownBoard,
         0xC1101E5A},
        {"other vendor", 0xC2101E5B, 1, hw::kUnknownBoard, 0xC2101E5B},
        {"device 0xC260", 0xC2601E5A, 1, hw::kUnknownBoard, 0xC2601E5A},
    };
    for (const Case& c : cases) {
        Bench bench(hw_test::Adapter(hw_test::StandardImage(), {Phy(1, hw_test::kPhy10Mbps)}));
        hw::AdapterInfo info = Block(c.boardId, c.busKind, bench.ioBase);
        hw::AdapterInfo expected = info;
        expected.BoardId = c.boardIdAfter;
        bench.Mark();
        EXPECT_EQ(hw::AdapterInit(&info, -1), c.status) << c.what;
        EXPECT_TRUE(SameBlock(info, expected)) << c.what;
        EXPECT_EQ(bench.Accesses(), 0u) << c.what;
    }
}

TEST(AdapterInit, EveryPciBoardOfTheFamilyIsAccepted) {
    for (uint32_t id : {0xB1101E5Au, 0xB1201E5Au, 0xC2101E5Au, 0xC2201E5Au, 0xC2301E5Au,
                        0xC2401E5Au, 0xC2501E5Au}) {
        Bench bench(hw_test::Adapter(hw_test::StandardImage(), {Phy(1, hw_test::kPhy10Mbps)}),
                    Bus::Pci, static_cast<uint16_t>(id >> 16));
        hw::AdapterInfo info = Block(id, hw::kBusKindPci, bench.ioBase);
        EXPECT_EQ(hw::AdapterInit(&info, -1), hw::kOk) << std::hex << id;
    }
}

TEST(AdapterInit, SilentEepromStopsBeforeTheRevisionAndTheReset) {
    sim::AdapterConfig adapter =
        hw_test::Adapter(hw_test::StandardImage(), {Phy(1, hw_test::kPhy10Mbps)}, 0x20);
    adapter.eeprom.reset();
    Bench bench(adapter);
    hw::AdapterInfo info = Block(kBoardC210, hw::kBusKindPci, bench.ioBase);
    // Not zero here, so that the zero node address is seen to be written.
    std::memset(info.NodeAddress, 0xEE, 6);
    std::memset(info.NodeAddressReversed, 0xEE, 6);
    hw::AdapterInfo expected = Block(kBoardC210, hw::kBusKindPci, bench.ioBase);
    bench.Mark();
    EXPECT_EQ(hw::AdapterInit(&info, -1), hw::kEepromSilent);
    EXPECT_TRUE(SameBlock(info, expected)) << "node address zero, nothing else written";
    EXPECT_FALSE(ResetHappened(bench));
    // Three failed first reads (plain copies, mirrored copies, the area), each a start,
    // a select and an unanswered acknowledge: 3 x 134.
    EXPECT_EQ(bench.Accesses(), 3 * 134u);
}

TEST(AdapterInit, NoPhyOrRefusedAddress31) {
    struct Case {
        const char* what;
        uint32_t boardId;
        std::vector<sim::PhyConfig> phys;
        hw::Status status;
        uint16_t phyInfo;
    };
    const Case cases[] = {
        {"no PHY", kBoardC210, {}, hw::kNoPhy, 0xB000},
        {"unlisted PHY", kBoardC220, {Phy(3, 0x11112220)}, hw::kNoPhy, 0xB000},
        {"0xC210 with its PHY at 31",
         kBoardC210,
         {Phy(31, hw_test::kPhy10Mbps)},
         hw::kPhyAtAddress31,
         0x901F},
    };
    for (const Case& c : cases) {
        Bench bench(hw_test::Adapter(hw_test::StandardImage(), c.phys, 0x30), Bus::Pci,
                    static_cast<uint16_t>(c.boardId >> 16));
        hw::AdapterInfo info = Block(c.boardId, hw::kBusKindPci, bench.ioBase);
        hw::AdapterInfo expected = info;
        std::memcpy(expected.NodeAddress, kMacA.data(), 6);
        for (int i = 0; i < 6; ++i) {
            expected.NodeAddressReversed[i] = description::eeprom::ReverseBits(kMacA[i]);
        }
        expected.ChipRevision = 0x23;
        expected.Phy = {static_cast<uint8_t>(c.status == hw::kNoPhy ? 0 : 1),
                        static_cast<uint8_t>(c.status == hw::kNoPhy ? 0 : 1), c.phyInfo};
        EXPECT_EQ(hw::AdapterInit(&info, -1), c.status) << c.what;
        EXPECT_TRUE(SameBlock(info, expected)) << c.what;
        EXPECT_TRUE(ResetHappened(bench)) << c.what;
    }

    // Any other board with its PHY at 31 passes.
    Bench bench(hw_test::Adapter(hw_test::StandardImage(), {Phy(31, hw_test::kPhy10Mbps)}),
                Bus::Pci, 0xC220);
    hw::AdapterInfo info = Block(kBoardC220, hw::kBusKindPci, bench.ioBase);
    EXPECT_EQ(hw::AdapterInit(&info, -1), hw::kOk);
    EXPECT_EQ(info.Phy.PhyInfo & 0x1F, 31);
}

TEST(AdapterInit, NodeAddressAndChecksumFailuresStillFillTheBlock) {
    EepromImage noNode;  // good checksum, every copy bad
    noNode.At(0).ConfigArea({0x11, 0x22, 0x33, 0x44}).End();
    noNode.At(0x80).NodeCopy(kMacA, false, false).NodeCopy(kMacA, true, false).End();
    EepromImage badSum = hw_test::StandardImage();
    badSum.bytes[0x04] ^= 0xFF;
    EepromImage noArea = hw_test::StandardImage();
    noArea.bytes[0x00] = 0x78;  // list 1 ends at once
    EepromImage both = noNode;
    both.bytes[0x04] ^= 0xFF;

    struct Case {
        const char* what;
        EepromImage image;
        hw::Status status;
        hw_test::Mac mac;
        std::array<uint8_t, 4> config;
    };
    const Case cases[] = {
        {"no good node-address copy", noNode, hw::kNoNodeAddress, {}, {0x11, 0x22, 0x33, 0x44}},
        {"checksum wrong", badSum, hw::kBadChecksum, kMacA, {0, 0, 0, 0}},
        {"checksum items missing", noArea, hw::kBadChecksum, kMacA, {0, 0, 0, 0}},
        {"both: the node-address status wins", both, hw::kNoNodeAddress, {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Bench bench(hw_test::Adapter(c.image, {Phy(2, hw_test::kPhyNational)}, 0x10));
        hw::AdapterInfo info = Block(kBoardC210, hw::kBusKindPci, bench.ioBase);
        hw::AdapterInfo expected = Filled(info, c.mac, 5, 2, 0x9002, 0x10, c.config);
        if (c.mac == hw_test::Mac{}) {
            std::memset(expected.NodeAddressReversed, 0, 6);
        }
        EXPECT_EQ(hw::AdapterInit(&info, -1), c.status) << c.what;
        EXPECT_TRUE(SameBlock(info, expected)) << c.what;
    }
}

TEST(AdapterInit, RevisionAndPhyKindSetTheLineParameters) {
    struct Case {
        const char* what;
        uint8_t revision;
        sim::PhyConfig phy;
        uint8_t chipRevision, revisionFlag;
        uint16_t revisionParam;
        uint8_t kind;
        uint16_t linkFlag;
        uint32_t lineSpeed;
    };
    const Case cases[] = {
        {"revision 0x30 reads as 0x23", 0x30, Phy(1, hw_test::kPhy10Mbps), 0x23, 0, 10, 1, 1,
         10000000},
        {"revision 0x10", 0x10, Phy(1, hw_test::kPhy10Mbps), 0x10, 1, 5, 1, 1, 10000000},
        {"revision 0x11", 0x11, Phy(1, hw_test::kPhy100Mbps), 0x11, 0, 10, 2, 0, 100000000},
        {"revision 0x0F", 0x0F, Phy(1, hw_test::kPhyNational), 0x0F, 0, 5, 3, 0, 100000000},
        {"revision 0x23", 0x23, Phy(2, hw_test::kPhyNational), 0x23, 0, 10, 5, 0, 100000000},
    };
    for (const Case& c : cases) {
        Bench bench(hw_test::Adapter(hw_test::StandardImage(), {c.phy}, c.revision));
        hw::AdapterInfo info = Block(kBoardC210, hw::kBusKindPci, bench.ioBase);
        ASSERT_EQ(hw::AdapterInit(&info, -1), hw::kOk) << c.what;
        // The block is byte-packed: wider fields are compared as copies, since a reference
        // to a misaligned field is undefined.
        EXPECT_EQ(info.ChipRevision, c.chipRevision) << c.what;
        EXPECT_EQ(info.RevisionFlag, c.revisionFlag) << c.what;
        EXPECT_EQ(uint16_t{info.RevisionParam}, c.revisionParam) << c.what;
        EXPECT_EQ(info.Phy.PhyKind, c.kind) << c.what;
        EXPECT_EQ(uint16_t{info.LinkFlag}, c.linkFlag) << c.what;
        EXPECT_EQ(uint32_t{info.LineSpeed}, c.lineSpeed) << c.what;
    }

    // A management line that idles low: kind 1 without any PHY.
    sim::AdapterConfig adapter = hw_test::Adapter(hw_test::StandardImage(), {}, 0x20);
    adapter.mgmtDataIdle = false;
    Bench bench(adapter);
    hw::AdapterInfo info = Block(kBoardC210, hw::kBusKindPci, bench.ioBase);
    ASSERT_EQ(hw::AdapterInit(&info, -1), hw::kOk);
    EXPECT_EQ(info.Phy.PhyKind, 1);
    EXPECT_EQ(info.Phy.PhyInfo, 0x5000);
    EXPECT_EQ(uint32_t{info.LineSpeed}, 10000000u);
}

TEST(AdapterInit, SelectorGoesToDiscovery) {
    Bench bench(hw_test::Adapter(hw_test::StandardImage(),
                                 {Phy(1, hw_test::kPhy10Mbps), Phy(6, hw_test::kPhy100Mbps)}));
    hw::AdapterInfo info = Block(kBoardC210, hw::kBusKindPci, bench.ioBase);
    ASSERT_EQ(hw::AdapterInit(&info, 6), hw::kOk);
    EXPECT_EQ(info.Phy.PhyKind, 2);
    EXPECT_EQ(info.Phy.PhyInfo & 0x1F, 6);
}

TEST(AdapterInit, LongConfigurationItemFillsFourBytesAndNoMore) {
    EepromImage image = hw_test::StandardImage();
    image.At(0).ConfigArea({1, 2, 3, 4, 5, 6, 7}).End();
    Bench bench(hw_test::Adapter(image, {Phy(1, hw_test::kPhy10Mbps)}));
    struct {
        hw::AdapterInfo info;
        uint8_t guard[8];
    } area;
    std::memset(&area, 0, sizeof area);
    std::memset(area.guard, 0xEE, sizeof area.guard);
    area.info = Block(kBoardC210, hw::kBusKindPci, bench.ioBase);
    ASSERT_EQ(hw::AdapterInit(&area.info, -1), hw::kOk);
    EXPECT_EQ(std::to_array(area.info.ConfigBytes), (std::array<uint8_t, 4>{1, 2, 3, 4}));
    for (uint8_t g : area.guard) {
        EXPECT_EQ(g, 0xEE);
    }
}

// A wrong checksum leaves the configuration bytes zero because the item is never read,
// not because it was read and dropped: the run's EEPROM reads are the good run's, less
// the configuration item's walk (the tags at 0 and 3, then the item's five bytes).
TEST(AdapterInit, NoConfigurationItemReadOnABadChecksum) {
    EepromImage badSum = hw_test::StandardImage();
    badSum.bytes[0x04] ^= 0xFF;
    auto dataReads = [](const EepromImage& image) {
        Bench bench(hw_test::Adapter(image, {Phy(2, hw_test::kPhyNational)}, 0x10));
        hw::AdapterInfo info = Block(kBoardC210, hw::kBusKindPci, bench.ioBase);
        hw::AdapterInit(&info, -1);
        std::vector<int> addresses;
        for (const sim::EepromEvent& e :
             bench.machine->PciAdapter(0, 4, 0)->observations().eeprom) {
            if (e.kind == sim::EepromEvent::Kind::Data) {
                addresses.push_back(e.address);
            }
        }
        return addresses;
    };
    const std::vector<int> good = dataReads(hw_test::StandardImage());
    const std::vector<int> bad = dataReads(badSum);
    ASSERT_EQ(good.size(), bad.size() + 7);
    EXPECT_EQ(std::vector<int>(good.begin(), good.begin() + bad.size()), bad);
    EXPECT_EQ(std::vector<int>(good.begin() + bad.size(), good.end()),
              (std::vector<int>{0, 3, 3, 4, 5, 6, 7}));
}

}  // namespace
