// EEPROM items: the item walk and its ends, the node-address vote, the checksum and the
// small configuration item, on images built item by item.
#include "hw/eeprom_items.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "hw/adapter_init.h"
#include "tests/native/hw/hw_fixture.h"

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
            EXPECT_EQ(reversed[i], description::eeprom::ReverseBits(c.expected[i]))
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
    const uint16_t check = description::eeprom::CheckValue(zeros, 9);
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

// ---- Tag classes on the walked path -------------------------------------------------------
// A tag is an end tag when it is small and its type is 15: 0x78 to 0x7F, whatever its length
// bits.  A small item and a large item never match each other, even where the small item's
// type bits are the large item's name bits.  Each image below puts such a tag where a walk
// meets it and where confusing the classes gives another answer.

// The configuration area at the cursor: the configuration item 1 2 3 4, the bytes given,
// the checksum item over the area's tag through its own tag, and the end of list 2.
void ConfigAreaAround(EepromImage& image, const std::vector<uint8_t>& before) {
    std::vector<uint8_t> data = {hw::SmallTag(hw::kItemConfiguration) | 4, 1, 2, 3, 4};
    for (uint8_t b : before) {
        data.push_back(b);
    }
    const size_t checksumAt = data.size();
    for (uint8_t b : {hw::SmallTag(hw::kItemChecksum) | 2, 0, 0, 0x78}) {
        data.push_back(b);
    }
    const uint32_t areaTag = image.cursor;
    image.LargeHeader(hw::kItemConfigArea, static_cast<uint16_t>(data.size())).Bytes(data);
    const uint32_t checksumTag = areaTag + 3 + static_cast<uint32_t>(checksumAt);
    const uint16_t check =
        description::eeprom::CheckValue(&image.bytes[areaTag], checksumTag - areaTag + 1);
    image.bytes[checksumTag + 1] = static_cast<uint8_t>(check & 0xFF);
    image.bytes[checksumTag + 2] = static_cast<uint8_t>(check >> 8);
}

struct InitOutcome {
    hw::Status status;
    Mac mac;
    std::array<uint8_t, 4> config;
};

InitOutcome InitOn(const EepromImage& image) {
    Bench bench(hw_test::Adapter(image, {hw_test::Phy(1, hw_test::kPhy10Mbps)}));
    hw::AdapterInfo info;
    std::memset(&info, 0, sizeof info);
    info.BoardId = 0xC2101E5A;
    info.BusKind = hw::kBusKindPci;
    info.IoBase = bench.ioBase;
    info.IoLength = 0x10;
    const hw::Status status = hw::AdapterInit(&info, -1);
    return {status, std::to_array(info.NodeAddress), std::to_array(info.ConfigBytes)};
}

struct Found {
    hw::Status status;
    uint16_t position;
};

Found Find(const EepromImage& image, uint8_t tag, uint8_t list, uint16_t occurrence = 1) {
    Bench bench(hw_test::Adapter(image, {}));
    uint8_t item[hw::kItemBufferSize] = {tag};
    uint16_t position = 0xFFFF;
    const hw::Status status = hw::EepromFindItem(bench.ioBase, occurrence, list, item, &position);
    return {status, status == hw::kOk ? position : uint16_t{0xFFFF}};
}

hw::Status Checksum(const EepromImage& image) {
    Bench bench(hw_test::Adapter(image, {}));
    return hw::EepromVerifyChecksum(bench.ioBase);
}

void ThreeCopies(EepromImage& image, const Mac& mac) {
    image.At(0x80).NodeCopy(mac).NodeCopy(mac).NodeCopy(mac).End();
}

constexpr std::array<uint8_t, 4> kConfig = {1, 2, 3, 4};
constexpr std::array<uint8_t, 4> kNoConfig = {0, 0, 0, 0};
constexpr uint16_t kNotFound = 0xFFFF;

TEST(EepromItemClasses, EveryEndTagEndsItsList) {
    for (uint8_t end = 0x78; end <= 0x7F; ++end) {
        SCOPED_TRACE(::testing::Message() << "end tag 0x" << std::hex << int(end));
        // Read as a small item of type 15 and length end & 7 instead, each end tag would be
        // skipped onto the item that follows it here.
        const std::vector<uint8_t> skipped(end & 7u, 0x00);

        // List 1: a small item, the end tag, then a configuration area.
        EepromImage list1;
        list1.At(0).Small(2, {0x00}).Byte(end).Bytes(skipped);
        ConfigAreaAround(list1, {});
        list1.End();
        ThreeCopies(list1, kMacA);
        EXPECT_EQ(Checksum(list1), 0x104u);
        const Found inList2 = Find(list1, hw::SmallTag(hw::kItemChecksum), hw::kList2);
        EXPECT_EQ(inList2.status, 0x703u);
        const InitOutcome init1 = InitOn(list1);
        EXPECT_EQ(init1.status, 0x104u);
        EXPECT_EQ(init1.mac, kMacA);
        EXPECT_EQ(init1.config, kNoConfig);

        // List 2: the configuration item, the end tag, then the checksum item.
        EepromImage list2;
        list2.At(0);
        std::vector<uint8_t> before = skipped;
        before.insert(before.begin(), end);
        ConfigAreaAround(list2, before);
        list2.End();
        ThreeCopies(list2, kMacA);
        EXPECT_EQ(Checksum(list2), 0x104u);
        EXPECT_EQ(Find(list2, hw::SmallTag(hw::kItemChecksum), hw::kList2).status, 0x703u);
        const Found config = Find(list2, hw::SmallTag(hw::kItemConfiguration), hw::kList2);
        EXPECT_EQ(config.status, 0u);
        EXPECT_EQ(config.position, 3u);
        const InitOutcome init2 = InitOn(list2);
        EXPECT_EQ(init2.status, 0x104u);
        EXPECT_EQ(init2.config, kNoConfig);

        // List 3: one copy of A, the end tag, then two copies of B that would outvote it.
        EepromImage list3;
        list3.At(0);
        ConfigAreaAround(list3, {});
        list3.End();
        list3.At(0x80).NodeCopy(kMacA).Byte(end).Bytes(skipped);
        list3.NodeCopy(kMacB).NodeCopy(kMacB).End();
        EXPECT_EQ(Find(list3, 0x82, hw::kList3, 2).status, 0x703u);
        const InitOutcome init3 = InitOn(list3);
        EXPECT_EQ(init3.status, 0u);
        EXPECT_EQ(init3.mac, kMacA);
        EXPECT_EQ(init3.config, kConfig);
    }
}

TEST(EepromItemClasses, SmallAndLargeItemsWithTheSameBitsAreDifferentItems) {
    struct Case {
        const char* what;
        EepromImage image;
        uint8_t tag;  // the item sought, and where
        uint8_t list;
        uint16_t position;  // where it is, or kNotFound
        hw::Status checksum;
        InitOutcome init;
    };
    // The small tag 0x51 (a configuration item of one byte) has the bits of the area's
    // name 0x51: list 1 starts with it, the area follows.  Taken for the area, it would
    // move the checksum's range, or start list 2 at the area's length byte (0x0B, a small
    // item of three bytes: a walk from there misses the configuration item).
    EepromImage smallNamedLikeTheArea;
    smallNamedLikeTheArea.At(0).Byte(0x51).Byte(0xAA);
    ConfigAreaAround(smallNamedLikeTheArea, {0x21, 0x00});
    smallNamedLikeTheArea.End();
    ThreeCopies(smallNamedLikeTheArea, kMacA);

    // The large item named 0x68 has the bits of the checksum item's small tag 0x68: in
    // list 2 before the checksum item, its length would be taken for the check value.
    EepromImage largeNamedLikeTheChecksum;
    largeNamedLikeTheChecksum.At(0);
    ConfigAreaAround(largeNamedLikeTheChecksum, {0xE8, 0x02, 0x00, 0xAA, 0xBB});
    largeNamedLikeTheChecksum.End();
    ThreeCopies(largeNamedLikeTheChecksum, kMacA);

    // The small tag 0x02 (type 0, two bytes) has the bits of the plain copy's name 2: at
    // the start of list 3, taken for the first copy it would push the third copy out of
    // the three sought and turn B, B over A into a tie that A wins.
    EepromImage smallNamedLikeACopy;
    smallNamedLikeACopy.At(0);
    ConfigAreaAround(smallNamedLikeACopy, {});
    smallNamedLikeACopy.End();
    smallNamedLikeACopy.At(0x80).Byte(0x02).Byte(0xC0).Byte(0xC1);
    smallNamedLikeACopy.NodeCopy(kMacA).NodeCopy(kMacB).NodeCopy(kMacB).End();

    // Large items whose names have the end tag's bits (0xF8-0xFF) do not end a list: one
    // in list 1 before the area, one in list 3 before the copies.
    EepromImage largeNamedLikeAnEnd;
    largeNamedLikeAnEnd.At(0).Large(0x79, {0xAA, 0xBB});
    ConfigAreaAround(largeNamedLikeAnEnd, {});
    largeNamedLikeAnEnd.End();
    largeNamedLikeAnEnd.At(0x80).Large(0x7F, {});
    largeNamedLikeAnEnd.NodeCopy(kMacB).NodeCopy(kMacB).NodeCopy(kMacB).End();

    const Case cases[] = {
        {"small 0x51 before the area",
         smallNamedLikeTheArea,
         0xD1,
         hw::kList1,
         2,
         0,
         {0, kMacA, kConfig}},
        {"large 0x68 before the checksum item",
         largeNamedLikeTheChecksum,
         hw::SmallTag(hw::kItemChecksum),
         hw::kList2,
         13,
         0,
         {0, kMacA, kConfig}},
        {"small 0x02 before the copies",
         smallNamedLikeACopy,
         0x82,
         hw::kList3,
         0x83,
         0,
         {0, kMacB, kConfig}},
        {"large names 0x79 and 0x7F",
         largeNamedLikeAnEnd,
         0xD1,
         hw::kList1,
         5,
         0,
         {0, kMacB, kConfig}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Found found = Find(c.image, c.tag, c.list);
        EXPECT_EQ(found.status, c.position == kNotFound ? 0x703u : 0u);
        EXPECT_EQ(found.position, c.position);
        EXPECT_EQ(Checksum(c.image), c.checksum);
        const InitOutcome init = InitOn(c.image);
        EXPECT_EQ(init.status, c.init.status);
        EXPECT_EQ(init.mac, c.init.mac);
        EXPECT_EQ(init.config, c.init.config);
    }
}

}  // namespace
