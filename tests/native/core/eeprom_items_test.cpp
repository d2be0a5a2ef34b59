// EEPROM items: the item walk and its ends, the node-address vote, the checksum and the
// small configuration item, on images built item by item.
#include "hw/eeprom_items.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/native/core/hw_fixture.h"

namespace {

using hw_test::Bench;
using hw_test::EepromImage;
using hw_test::kMacA;
using hw_test::kMacB;
using hw_test::Mac;

constexpr uint32_t kByteRead = 482;  // accesses of one EEPROM byte read

Bench* Start(std::unique_ptr<Bench>& holder, const EepromImage& image) {
    holder = std::make_unique<Bench>(hw_test::Adapter(image, {}));
    return holder.get();
}

// ---- The item walk ---------------------------------------------------------------------

TEST(EepromFindItem, FindsTheRequestedOccurrenceAndCopiesItFromItsTag) {
    std::unique_ptr<Bench> holder;
    Bench* bench = Start(holder, hw_test::StandardImage());
    uint8_t item[hw::kItemBufferSize];
    std::memset(item, 0xEE, sizeof item);
    item[0] = 0x82;
    uint16_t position = 0;
    ASSERT_EQ(hw::EepromFindItem(bench->ioBase, 2, hw::kList3, item, &position), hw::kOk);
    EXPECT_EQ(position, 0x8B);
    const auto& image = hw_test::StandardImage().bytes;
    for (uint32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(item[i], image[0x8B + i]) << i;
    }
    for (uint32_t i = 11; i < hw::kItemBufferSize; ++i) {
        EXPECT_EQ(item[i], 0) << "the buffer is clear past the item, at " << i;
    }

    // Small items match on their type, whatever length the wanted tag carries.
    item[0] = hw::SmallTag(hw::kItemConfiguration) | 7;
    ASSERT_EQ(hw::EepromFindItem(bench->ioBase, 1, hw::kList2, item, &position), hw::kOk);
    EXPECT_EQ(position, 0x03);
    EXPECT_EQ(item[0], 0x54);
    EXPECT_EQ(item[4], 0x44);
    EXPECT_EQ(item[5], 0x00) << "a small item is 1 + length bytes";

    // The list-2 walk reads only tags of list 1 up to the area; then the list's items.
    item[0] = hw::SmallTag(hw::kItemChecksum);
    holder->Mark();
    ASSERT_EQ(hw::EepromFindItem(bench->ioBase, 1, hw::kList2, item, &position), hw::kOk);
    EXPECT_EQ(position, 0x08);
    // Tag at 0 (the area), tag at 3 (skipped), tag at 8 and its three bytes: 6 bytes read.
    EXPECT_EQ(holder->Accesses(), 6 * kByteRead);
}

TEST(EepromFindItem, ListNumbersOtherThanTwoAndThreeAreListOne) {
    EepromImage image;
    image.At(0).Small(4, {0xA1}).End();
    image.At(0x80).Small(4, {0xB2}).End();
    std::unique_ptr<Bench> holder;
    Bench* bench = Start(holder, image);
    for (uint8_t list : {0, 1, 4, 255}) {
        uint8_t item[hw::kItemBufferSize] = {hw::SmallTag(4)};
        uint16_t position = 0xFFFF;
        ASSERT_EQ(hw::EepromFindItem(bench->ioBase, 1, list, item, &position), hw::kOk)
            << int(list);
        EXPECT_EQ(position, 0) << int(list);
        EXPECT_EQ(item[1], 0xA1) << int(list);
    }
    uint8_t item[hw::kItemBufferSize] = {hw::SmallTag(4)};
    uint16_t position = 0;
    ASSERT_EQ(hw::EepromFindItem(bench->ioBase, 1, hw::kList3, item, &position), hw::kOk);
    EXPECT_EQ(position, 0x80);
    EXPECT_EQ(item[1], 0xB2);
}

TEST(EepromFindItem, LargeItemOfFortyBytes) {
    EepromImage image;
    std::vector<uint8_t> data(40);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(0xC0 + i);
    }
    image.At(0x80).Large(0x10, data).Small(5, {0x5A}).End();
    std::unique_ptr<Bench> holder;
    Bench* bench = Start(holder, image);

    // Sought: header and the first 29 data bytes fill the 32-byte buffer; not one more.
    struct {
        uint8_t item[hw::kItemBufferSize];
        uint8_t guard[16];
    } area;
    std::memset(&area, 0xEE, sizeof area);
    area.item[0] = 0x90;
    uint16_t position = 0;
    ASSERT_EQ(hw::EepromFindItem(bench->ioBase, 1, hw::kList3, area.item, &position), hw::kOk);
    EXPECT_EQ(area.item[1], 40);
    EXPECT_EQ(area.item[3], 0xC0);
    EXPECT_EQ(area.item[31], 0xC0 + 28);
    for (uint8_t g : area.guard) {
        EXPECT_EQ(g, 0xEE);
    }

    // Not sought: the walk skips all 43 bytes to the next item.
    uint8_t item[hw::kItemBufferSize] = {hw::SmallTag(5)};
    ASSERT_EQ(hw::EepromFindItem(bench->ioBase, 1, hw::kList3, item, &position), hw::kOk);
    EXPECT_EQ(position, 0x80 + 43);
    EXPECT_EQ(item[1], 0x5A);
}

TEST(EepromFindItem, EveryWalkEnds) {
    struct Case {
        const char* what;
        EepromImage image;
        uint8_t list;
        hw::Status status;
        uint64_t bytesRead;  // EEPROM bytes the walk reads before it ends
    };
    EepromImage allZero;
    allZero.bytes.fill(0x00);
    EepromImage allFf;  // erased
    EepromImage huge;
    huge.At(0).LargeHeader(0x7E, 0xFFFD);
    EepromImage hugeInList3;
    hugeInList3.At(0x80).LargeHeader(0x02, 0xFFFF);
    EepromImage noArea;
    noArea.At(0).Small(2, {1, 2}).End();
    const Case cases[] = {
        // 256 one-byte small items of type 0; the 257th tag is past the end.
        {"all 0x00, list 1", allZero, hw::kList1, hw::kEepromOffsetRange, 256},
        {"all 0x00, list 2", allZero, hw::kList2, hw::kEepromOffsetRange, 256},
        {"all 0x00, list 3", allZero, hw::kList3, hw::kEepromOffsetRange, 128},
        // Tag 0xFF: a large item of length 0xFFFF; the next tag would be at 0x10002.
        {"erased, list 1", allFf, hw::kList1, hw::kEepromOffsetRange, 3},
        {"erased, list 2", allFf, hw::kList2, hw::kEepromOffsetRange, 3},
        // Length 0xFFFD at offset 0: next tag at 0x10000, which a 16-bit offset makes 0.
        {"length 0xFFFD at 0, list 1", huge, hw::kList1, hw::kEepromOffsetRange, 3},
        {"length 0xFFFD at 0, list 2", huge, hw::kList2, hw::kEepromOffsetRange, 3},
        {"length 0xFFFF in list 3", hugeInList3, hw::kList3, hw::kEepromOffsetRange, 3},
        // List 1 ends before any configuration area.
        {"no area, list 2", noArea, hw::kList2, hw::kEepromEndTag, 2},
        {"no area, list 1", noArea, hw::kList1, hw::kEepromEndTag, 2},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Bench> holder;
        Bench* bench = Start(holder, c.image);
        holder->Mark();
        uint8_t item[hw::kItemBufferSize] = {hw::SmallTag(9)};
        uint16_t position = 0;
        EXPECT_EQ(hw::EepromFindItem(bench->ioBase, 1, c.list, item, &position), c.status)
            << c.what;
        EXPECT_EQ(holder->Accesses(), c.bytesRead * kByteRead) << c.what;
    }
}

// The EEPROM falls silent between a large item's tag and its length: the walk ends there
// with the bus's status, whichever list it was after, and reads nothing more.
TEST(EepromFindItem, SilentEepromMidWalkEndsTheWalk) {
    EepromImage image;
    image.At(0).Large(0x20, {1, 2, 3}).ConfigArea({7}).End();
    image.At(0x80).Large(0x20, {1, 2, 3}).Small(9, {5}).End();
    for (uint8_t list : {hw::kList1, hw::kList2, hw::kList3}) {
        sim::AdapterConfig adapter = hw_test::Adapter(image, {});
        adapter.eepromSilentAfter = 3;  // one byte read: the tag
        Bench bench(adapter);
        bench.Mark();
        uint8_t item[hw::kItemBufferSize] = {hw::SmallTag(9)};
        uint16_t position = 0xFFFF;
        EXPECT_EQ(hw::EepromFindItem(bench.ioBase, 1, list, item, &position), hw::kEepromNoAck)
            << int(list);
        // The tag, then the length read that fails at its write select (134 accesses).
        EXPECT_EQ(bench.Accesses(), kByteRead + 134u) << int(list);
        EXPECT_EQ(item[1], 0) << int(list);
    }
}

TEST(EepromFindItem, OccurrenceZeroNeverMatches) {
    std::unique_ptr<Bench> holder;
    Bench* bench = Start(holder, hw_test::StandardImage());
    uint8_t item[hw::kItemBufferSize] = {0x82};
    uint16_t position = 0;
    EXPECT_EQ(hw::EepromFindItem(bench->ioBase, 0, hw::kList3, item, &position), hw::kEepromEndTag);
    item[0] = 0x82;
    EXPECT_EQ(hw::EepromFindItem(bench->ioBase, 4, hw::kList3, item, &position), hw::kEepromEndTag)
        << "three copies only";
}

// ---- Node address ----------------------------------------------------------------------

struct Copy {
    Mac mac;
    bool mirrored = false;
    bool good = true;
};

EepromImage NodeImage(std::initializer_list<Copy> copies) {
    EepromImage image;
    image.At(0).ConfigArea({0, 0, 0, 0}).End();
    image.At(0x80);
    for (const Copy& c : copies) {
        image.NodeCopy(c.mac, c.mirrored, c.good);
    }
    image.End();
    return image;
}

TEST(EepromReadNodeAddress, Voting) {
    constexpr Mac kMacC = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    struct Case {
        const char* what;
        EepromImage image;
        Mac expected;
    };
    const Case cases[] = {
        {"two of three plain copies agree", NodeImage({{kMacA}, {kMacB}, {kMacA}}), kMacA},
        {"the agreeing pair wins though it comes later", NodeImage({{kMacB}, {kMacA}, {kMacA}}),
         kMacA},
        {"one plain, one different mirrored: the plain copy, collected first",
         NodeImage({{kMacB, true}, {kMacA}}), kMacA},
        {"A, B, B plain and a mirrored A: a tie, A's first copy stands earlier",
         NodeImage({{kMacA}, {kMacB}, {kMacB}, {kMacA, true}}), kMacA},
        {"B, A, A plain and a mirrored B: a tie, B first",
         NodeImage({{kMacB}, {kMacA}, {kMacA}, {kMacB, true}}), kMacB},
        {"B, A, A plain and two mirrored B: B has three",
         NodeImage({{kMacB}, {kMacA}, {kMacA}, {kMacB, true}, {kMacB, true}}), kMacB},
        {"two mirrored copies outvote one plain",
         NodeImage({{kMacA}, {kMacC, true}, {kMacC, true}}), kMacC},
        {"a mirrored copy alone", NodeImage({{kMacB, true}}), kMacB},
        {"a bad copy takes no vote, later copies are still sought",
         NodeImage({{kMacA, false, false}, {kMacA, false, false}, {kMacB}}), kMacB},
        {"bad copies of the winner do not count",
         NodeImage({{kMacA, false, false}, {kMacB}, {kMacA}, {kMacA, true, false}}), kMacB},
        {"a fourth plain copy is never sought",
         NodeImage({{kMacB}, {kMacA}, {kMacA}, {kMacB}, {kMacB}}), kMacA},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Bench> holder;
        Bench* bench = Start(holder, c.image);
        uint8_t address[6], reversed[6];
        std::memset(address, 0xEE, 6);
        std::memset(reversed, 0xEE, 6);
        ASSERT_EQ(hw::EepromReadNodeAddress(bench->ioBase, address, reversed), hw::kOk) << c.what;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(address[i], c.expected[i]) << c.what << " byte " << i;
            EXPECT_EQ(reversed[i], sim::eeprom::ReverseBits(c.expected[i]))
                << c.what << " byte " << i;
        }
    }
}

TEST(EepromReadNodeAddress, NoGoodCopyGivesZeros) {
    struct Case {
        const char* what;
        EepromImage image;
    };
    EepromImage none;
    none.At(0x80).End();
    EepromImage absentList;  // erased from 0x80 on: the walk runs off the end
    const Case cases[] = {
        {"every copy bad", NodeImage({{kMacA, false, false}, {kMacB, true, false}})},
        {"no copies", none},
        {"erased list 3", absentList},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Bench> holder;
        Bench* bench = Start(holder, c.image);
        uint8_t address[6], reversed[6];
        std::memset(address, 0xEE, 6);
        std::memset(reversed, 0xEE, 6);
        EXPECT_EQ(hw::EepromReadNodeAddress(bench->ioBase, address, reversed), hw::kNoNodeAddress)
            << c.what;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(address[i], 0) << c.what;
            EXPECT_EQ(reversed[i], 0) << c.what;
        }
    }

    sim::AdapterConfig silent = hw_test::Adapter(hw_test::StandardImage(), {});
    silent.eeprom.reset();
    Bench bench(silent);
    uint8_t address[6] = {1, 1, 1, 1, 1, 1}, reversed[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(hw::EepromReadNodeAddress(bench.ioBase, address, reversed), hw::kNoNodeAddress);
    EXPECT_EQ(address[0], 0);
    EXPECT_EQ(reversed[5], 0);
}

TEST(EepromReadNodeAddress, AShortCopyReadsZerosNotTheCopyBeforeIt) {
    // A copy with six data bytes after a full copy of the same address: a buffer kept from
    // the earlier item would still hold a good check value where the short one has none.
    EepromImage image;
    image.At(0).ConfigArea({0, 0, 0, 0}).End();
    image.At(0x80).NodeCopy(kMacA);
    image.Large(2, {kMacA.begin(), kMacA.end()});
    image.NodeCopy(kMacB, true).NodeCopy(kMacB, true).End();
    // Right: A (one good copy), B, B -> B.  Counting the short copy would tie A with B and
    // A, collected first, would win.
    std::unique_ptr<Bench> holder;
    Bench* bench = Start(holder, image);
    uint8_t address[6], reversed[6];
    ASSERT_EQ(hw::EepromReadNodeAddress(bench->ioBase, address, reversed), hw::kOk);
    EXPECT_EQ(std::to_array(address), kMacB);
}

TEST(EepromCollectNodeAddresses, FillsFromTheFirstFreeEntryAndCountsWhatItAdded) {
    std::unique_ptr<Bench> holder;
    Bench* bench = Start(
        holder, NodeImage({{kMacA}, {kMacB, false, false}, {kMacA}, {kMacB, true}, {kMacB, true}}));
    hw::NodeCandidate candidates[hw::kMaxNodeCandidates] = {};
    uint8_t item[hw::kItemBufferSize] = {0x82};
    EXPECT_EQ(hw::EepromCollectNodeAddresses(bench->ioBase, candidates, 0, item), 2);
    item[0] = 0x83;
    EXPECT_EQ(hw::EepromCollectNodeAddresses(bench->ioBase, candidates, 2, item), 2);
    EXPECT_EQ(std::to_array((candidates[0].Address)), kMacA);
    EXPECT_EQ(std::to_array((candidates[1].Address)), kMacA);
    EXPECT_EQ(std::to_array((candidates[2].Address)), kMacB) << "mirrored copies come back";
    EXPECT_EQ(std::to_array((candidates[3].Address)), kMacB);
    EXPECT_EQ(std::to_array((candidates[4].Address)), Mac{}) << "untouched";

    // No room left: nothing is written past the list.
    item[0] = 0x83;
    EXPECT_EQ(hw::EepromCollectNodeAddresses(bench->ioBase, candidates, 5, item), 0);

    // Only names 2 and 3 hold node addresses: any other name is not looked for at all.
    for (uint8_t tag : {0x80, 0x81, 0x84, 0xD1, 0x10}) {
        hw::NodeCandidate untouched[hw::kMaxNodeCandidates] = {};
        uint8_t other[hw::kItemBufferSize] = {tag};
        holder->Mark();
        EXPECT_EQ(hw::EepromCollectNodeAddresses(bench->ioBase, untouched, 0, other), 0)
            << int(tag);
        EXPECT_EQ(holder->Accesses(), 0u) << int(tag);
        EXPECT_EQ(std::to_array((untouched[0].Address)), Mac{}) << int(tag);
    }
}

TEST(EepromReadNodeAddress, Cost) {
    // Standard image, copies at 0x80, 0x8B, 0x96 (plain) and 0xA1, 0xAC (mirrored).  Each
    // occurrence walks from 0x80 reading tag + length (3 bytes) of every item before it,
    // then the 11 bytes of the copy:
    //   plain 1..3: 14 + 17 + 20 = 51; mirrored 1..2: 23 + 26 = 49; 100 bytes.
    std::unique_ptr<Bench> holder;
    Bench* bench = Start(holder, hw_test::StandardImage());
    holder->Mark();
    uint8_t address[6], reversed[6];
    ASSERT_EQ(hw::EepromReadNodeAddress(bench->ioBase, address, reversed), hw::kOk);
    EXPECT_EQ(holder->Accesses(), 100 * kByteRead);
}

// ---- Checksum --------------------------------------------------------------------------

TEST(EepromVerifyChecksum, Outcomes) {
    EepromImage good = hw_test::StandardImage();
    EepromImage wrong;
    wrong.At(0).ConfigArea({1, 2, 3, 4}, false).End();
    EepromImage flipped = hw_test::StandardImage();
    flipped.bytes[0x05] ^= 0x01;  // a configuration byte inside the checked range
    EepromImage outside = hw_test::StandardImage();
    outside.bytes[0x0B] = 0x79;  // the end tags after the checksum item are not covered
    outside.bytes[0x0C] = 0x7F;
    EepromImage noArea;
    noArea.At(0).Small(2, {0}).End();
    EepromImage noChecksum;
    noChecksum.At(0).LargeHeader(0x51, 6).Small(10, {1, 2, 3, 4}).End().End();
    EepromImage emptyChecksum;  // a checksum item without data: its value reads as 0
    emptyChecksum.At(0).LargeHeader(0x51, 2).Small(13, {}).End().End();
    EepromImage areaLater;  // the area need not be the first item of list 1
    areaLater.At(0).Small(3, {9, 9}).Large(0x20, {1, 2, 3}).ConfigArea({7}).End();
    EepromImage erased;

    struct Case {
        const char* what;
        EepromImage image;
        hw::Status status;
    };
    const Case cases[] = {
        {"good", good, hw::kOk},
        {"wrong check value", wrong, hw::kBadChecksum},
        {"a covered byte changed", flipped, hw::kBadChecksum},
        {"bytes after the checksum tag changed", outside, hw::kOk},
        {"no configuration area", noArea, hw::kBadChecksum},
        {"no checksum item", noChecksum, hw::kBadChecksum},
        {"checksum item without data", emptyChecksum, hw::kBadChecksum},
        {"area after other items", areaLater, hw::kOk},
        {"erased EEPROM", erased, hw::kBadChecksum},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Bench> holder;
        Bench* bench = Start(holder, c.image);
        EXPECT_EQ(hw::EepromVerifyChecksum(bench->ioBase), c.status) << c.what;
    }

    sim::AdapterConfig silent = hw_test::Adapter(good, {});
    silent.eeprom.reset();
    Bench bench(silent);
    EXPECT_EQ(hw::EepromVerifyChecksum(bench.ioBase), hw::kEepromSilent);
}

TEST(EepromVerifyChecksum, UnreadableBytesCountAsZeroAndTheSumGoesOn) {
    // An image whose stored check value is that of nine zero bytes: right only if every
    // byte of the range (offsets 0-8) fails and counts as 0.  The finds read 15 + 6 bytes
    // (63 acknowledges); the EEPROM acknowledges one more select and then falls silent.
    EepromImage image = hw_test::StandardImage();
    const uint8_t zeros[9] = {};
    const uint16_t check = sim::eeprom::CheckValue(zeros, 9);
    image.bytes[0x09] = static_cast<uint8_t>(check & 0xFF);
    image.bytes[0x0A] = static_cast<uint8_t>(check >> 8);

    sim::AdapterConfig adapter = hw_test::Adapter(image, {});
    Bench healthy(adapter);
    EXPECT_EQ(hw::EepromVerifyChecksum(healthy.ioBase), hw::kBadChecksum);

    adapter.eepromSilentAfter = 21 * 3 + 1;
    Bench failing(adapter);
    failing.Mark();
    EXPECT_EQ(hw::EepromVerifyChecksum(failing.ioBase), hw::kOk);
    // 21 bytes read; the first byte of the range fails at its offset (write select 134,
    // offset 24 x 4 and its acknowledge 4 x 4 + 2: 248), the other eight at their write
    // select (134 each): every byte of the range was tried.
    EXPECT_EQ(failing.Accesses(), 21 * kByteRead + 248 + 8 * 134u);
}

// ---- Small items -----------------------------------------------------------------------

TEST(EepromReadSmallItem, CopiesAtMostFourBytes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        uint8_t expected[4];
    };
    const Case cases[] = {
        {"four", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"seven: four kept", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4}},
        {"two: the rest untouched", {9, 8}, {9, 8, 0xEE, 0xEE}},
        {"none", {}, {0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        EepromImage image;
        image.At(0).ConfigArea(c.data).End();
        std::unique_ptr<Bench> holder;
        Bench* bench = Start(holder, image);
        struct {
            uint8_t out[4];
            uint8_t guard[4];
        } area;
        std::memset(&area, 0xEE, sizeof area);
        EXPECT_EQ(hw::EepromReadSmallItem(bench->ioBase, 1, hw::kItemConfiguration, area.out),
                  hw::kOk)
            << c.what;
        EXPECT_EQ(std::memcmp(area.out, c.expected, 4), 0) << c.what;
        for (uint8_t g : area.guard) {
            EXPECT_EQ(g, 0xEE) << c.what;
        }
    }
}

TEST(EepromReadSmallItem, NotValidOrNotFound) {
    std::unique_ptr<Bench> holder;
    Bench* bench = Start(holder, hw_test::StandardImage());
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    holder->Mark();
    EXPECT_EQ(hw::EepromReadSmallItem(bench->ioBase, 0, hw::kItemConfiguration, out),
              hw::kNoConfigItem);
    EXPECT_EQ(holder->Accesses(), 0u) << "an invalid EEPROM is not read";
    EXPECT_EQ(hw::EepromReadSmallItem(bench->ioBase, 1, 6, out), hw::kNoConfigItem)
        << "no item of type 6";
    EXPECT_EQ(out[0], 0xEE);

    // Found, with its cost: list-2 walk (tag at 0), the item's tag at 3 and its 5 bytes.
    holder->Mark();
    EXPECT_EQ(hw::EepromReadSmallItem(bench->ioBase, 1, hw::kItemConfiguration, out), hw::kOk);
    EXPECT_EQ(holder->Accesses(), 7 * kByteRead);
}

}  // namespace
