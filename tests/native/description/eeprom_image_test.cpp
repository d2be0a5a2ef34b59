// EEPROM images: the structured description gives the same bytes as a raw image, and the
// inspector reads lists, checksum, node-address votes and configuration back.
#include "description/eeprom_image.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace description::eeprom;
using description::input::Json;
using description::input::Node;
using description::input::PathError;

Image Built(const std::string& text) {
    Json doc = description::input::Parse(text);
    return Build(Node(doc, ""));
}

Image Raw(const std::string& hex) {
    Json doc = hex;
    return FromHex(Node(doc, "/eeprom"));
}

std::string BuildError(const std::string& text) {
    try {
        Built(text);
    } catch (const PathError& e) {
        return e.path() + ": " + e.what();
    }
    return "(no error)";
}

TEST(CheckValue, KnownValues) {
    const uint8_t abc[] = {0x61, 0x62, 0x63};
    const uint8_t zeros[6] = {};
    EXPECT_EQ(CheckValue(abc, 3), 0x02B4);
    EXPECT_EQ(CheckValue(zeros, 6), 0xEAED);
    EXPECT_EQ(CheckValue(abc, 0), 1);
    EXPECT_EQ(CheckValueStep(CheckValueStep(CheckValueStep(1, 0x61), 0x62), 0x63), 0x02B4);
}

TEST(ReverseBits, MirrorsEveryByte) {
    EXPECT_EQ(ReverseBits(0x01), 0x80);
    EXPECT_EQ(ReverseBits(0xA0), 0x05);
    EXPECT_EQ(ReverseBits(0x3C), 0x3C);
    for (unsigned b = 0; b < 256; ++b) {
        EXPECT_EQ(ReverseBits(ReverseBits(static_cast<uint8_t>(b))), b);
    }
}

// A configuration area with a configuration item and checksum, and list 3 with a plain and
// a reversed copy of 02:a0:c9:00:06:01, check values worked out by hand from the register.
const char kDescription[] = R"({"items": [
  {"config_area": [{"config": [1, 2, 3]}, {"checksum": "auto"}, {"end": true}]},
  {"end": true},
  {"at": "0x80"},
  {"node_address": "02a0c9000601"},
  {"node_address": "02a0c9000601", "reversed": true},
  {"end": true}
]})";

const std::string kRawImage = "d10800530102036a110f7878" + std::string(0x80 * 2 - 24, 'f') +
                              "82080002a0c9000601af44" + "830800400593006080865a" + "78" +
                              std::string(0x79 * 2 - 46, 'f');

TEST(EepromBuild, StructuredFormGivesTheRawBytes) {
    ASSERT_EQ(kRawImage.size(), 2 * 0x80 + 46 + (0x79 * 2 - 46));
    Image raw = Raw(kRawImage);
    EXPECT_EQ(Built(kDescription), raw);
    EXPECT_EQ(Inspect(raw).checksum.verdict, ChecksumVerdict::Ok);
}

TEST(EepromBuild, ShortRawImageIsFilledWithOnes) {
    Image image = Raw("01 02");
    EXPECT_EQ(image[0], 0x01);
    EXPECT_EQ(image[1], 0x02);
    for (size_t i = 2; i < kSize; ++i) {
        ASSERT_EQ(image[i], 0xFF) << i;
    }
}

TEST(EepromBuild, GenericItemsAndStatedLengths) {
    Image image = Built(R"({"items": [
      {"small": 5, "data": "aabb"}, {"small": 6, "data": [1], "length": 7},
      {"large": "0x10", "data": [9, 8], "length": 40}, {"raw": "c0ff ee"},
      {"node_address": "000000000000", "check": "0x1234"},
      {"checksum": 258}]})");
    const uint8_t expect[] = {0x2A, 0xAA, 0xBB, 0x37, 0x01, 0x90, 40,   0,    9,   8,
                              0xC0, 0xFF, 0xEE, 0x82, 8,    0,    0,    0,    0,   0,
                              0,    0,    0x34, 0x12, 0x6A, 0x02, 0x01, 0xFF, 0xFF};
    for (size_t i = 0; i < sizeof expect; ++i) {
        EXPECT_EQ(image[i], expect[i]) << "offset " << i;
    }
}

TEST(EepromBuild, ChecksumCoversAnEarlierChecksumsBytes) {
    // The second checksum's range holds the first one's value: it must be filled first.
    Image image = Built(R"({"items": [{"config_area": [
      {"checksum": "auto"}, {"checksum": "auto"}, {"end": true}]}]})");
    EXPECT_EQ(image[4] | image[5] << 8, CheckValue(image.data(), 4));
    EXPECT_EQ(image[7] | image[8] << 8, CheckValue(image.data(), 7));
}

TEST(EepromBuild, ErrorsNameTheItem) {
    const struct {
        const char* description;
        const char* error;
    } cases[] = {
        {R"({"items": [{"raw": "00"}, {"at": 0}, {"end": true}]})",
         "/items/2/end: overwrites offset 0x00, written by an earlier item"},
        {R"({"items": [{"at": 255}, {"node_address": "000000000000"}]})",
         "/items/1/node_address: runs past the end of the EEPROM (offset 0x100)"},
        {R"({"items": [{"at": 257}]})", "/items/0/at: 0x101 is out of range (0x0 to 0x100)"},
        {R"({"items": [{"checksum": "auto"}]})",
         "/items/0/checksum: \"auto\" needs a config_area before it"},
        {R"({"items": [{"config_area": [{"at": 5}]}]})",
         "/items/0/config_area/0/at: \"at\" cannot move the position inside a config_area"},
        {R"({"items": [{"config_area": [{"config_area": []}]}]})",
         "/items/0/config_area/0/config_area: a config_area cannot hold another"},
        {R"({"items": [{"end": true, "raw": "00"}]})",
         "/items/0: an item has one kind, got \"end\" and \"raw\""},
        {R"({"items": [{"config": [1], "data": [2]}]})", "/items/0/data: unknown key \"data\""},
        {R"({"items": [{"colour": 1}]})",
         "/items/0: an item needs one of at, config_area, checksum, config, node_address, end, "
         "small, large, raw"},
        {R"({"items": [{"small": 1, "data": [1, 2, 3, 4, 5, 6, 7, 8]}]})",
         "/items/0/data: longer than 7 bytes (8)"},
        {R"({"items": [{"small": 16}]})", "/items/0/small: 16 is out of range (0 to 15)"},
        {R"({"items": [{"large": 128}]})", "/items/0/large: 128 is out of range (0 to 127)"},
        {R"({"items": [{"node_address": "0000"}]})",
         "/items/0/node_address: expected 12 hex digits, got 4"},
        {R"({"items": [{"node_address": "000000000000", "check": "none"}]})",
         "/items/0/check: \"none\" is not a number"},
        {R"({"items": [{"end": false}]})", "/items/0/end: \"end\" must be true"},
        {R"({"items": [{"raw": "0x12"}]})", "/items/0/raw: not hex: 'x' at character 2"},
        {R"({"items": {}})", "/items: expected an array, got an object"},
        {R"({"item": []})", "/item: unknown key \"item\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildError(c.description), c.error) << c.description;
    }
}

TEST(EepromInspect, ListsOfTheDescribedImage) {
    Inspection r = Inspect(Built(kDescription));
    ASSERT_EQ(r.lists[0].items.size(), 1u);
    EXPECT_EQ(r.lists[0].items[0].tag, 0xD1);
    EXPECT_EQ(r.lists[0].items[0].length, 8u);
    EXPECT_EQ(r.lists[0].end, ListEnd::EndTag);
    EXPECT_EQ(r.lists[0].endOffset, 11u);
    EXPECT_EQ(r.lists[1].start, 3u);
    ASSERT_EQ(r.lists[1].items.size(), 2u);
    EXPECT_EQ(r.lists[1].endOffset, 10u);
    ASSERT_EQ(r.lists[2].items.size(), 2u);
    EXPECT_EQ(r.lists[2].endOffset, 0x96u);
    EXPECT_EQ(r.checksum.from, 0u);
    EXPECT_EQ(r.checksum.through, 7u);
    ASSERT_TRUE(r.config);
    EXPECT_EQ(r.config->data, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(r.copies.size(), 2u);
    EXPECT_EQ(r.copies[1].stored, (Address{0x40, 0x05, 0x93, 0x00, 0x60, 0x80}));
    EXPECT_EQ(r.copies[1].address, (Address{0x02, 0xA0, 0xC9, 0x00, 0x06, 0x01}));
    EXPECT_EQ(r.copies[0].votes, 2u);
    EXPECT_EQ(r.winner, 0);
}

TEST(EepromInspect, ChecksumVerdicts) {
    Image image = Built(kDescription);
    image[4] ^= 0x01;  // a configuration byte, inside the covered range
    EXPECT_EQ(Inspect(image).checksum.verdict, ChecksumVerdict::Mismatch);
    image = Built(kDescription);
    image[0x83] ^= 0x01;  // a node-address byte: not covered
    EXPECT_EQ(Inspect(image).checksum.verdict, ChecksumVerdict::Ok);

    EXPECT_EQ(Inspect(Built(R"({"items": [{"end": true},
        {"config_area": [{"checksum": "auto"}]}]})"))
                  .checksum.verdict,
              ChecksumVerdict::NoConfigArea);
    EXPECT_EQ(Inspect(Built(R"({"items": [{"config_area": [{"config": []}, {"end": true}]},
        {"checksum": "auto"}]})"))
                  .checksum.verdict,
              ChecksumVerdict::NoChecksumItem);
    // A checksum item of fewer than two data bytes is read on into zeros, as the adapter
    // reads it: its stored value is the bytes it has, the rest 0.
    Inspection shortItem =
        Inspect(Built(R"({"items": [{"config_area": [{"small": 13, "data": [1]}]}]})"));
    EXPECT_EQ(shortItem.checksum.verdict, ChecksumVerdict::Mismatch);
    EXPECT_EQ(shortItem.checksum.stored, 0x0001);
    EXPECT_EQ(shortItem.checksum.missing, 1u);
    const struct {
        const char* what;
        const char* area;
        ChecksumVerdict verdict;
        uint16_t stored;
        unsigned missing;
    } shortItems[] = {
        // d1 06 00 c4 00 00 00 69: check value 0x0067.
        {"one data byte, the check value's high byte 0", R"([{"raw": "c4000000"},
            {"small": 13, "data": ["0x67"]}])",
         ChecksumVerdict::Ok, 0x0067, 1},
        {"one data byte, one off", R"([{"raw": "c4000000"},
            {"small": 13, "data": ["0x66"]}])",
         ChecksumVerdict::Mismatch, 0x0066, 1},
        {"no data byte", R"([{"raw": "c4000000"}, {"small": 13, "data": []}])",
         ChecksumVerdict::Mismatch, 0, 2},
        // d1 07 00 c4 00 00 00 6a: check value 0xEA89, here stored whole.
        {"two data bytes", R"([{"raw": "c4000000"}, {"small": 13, "data": ["0x89", "0xEA"]}])",
         ChecksumVerdict::Ok, 0xEA89, 0},
    };
    for (const auto& c : shortItems) {
        Checksum sum =
            Inspect(Built(std::string(R"({"items": [{"config_area": )") + c.area + "}]}")).checksum;
        EXPECT_EQ(sum.verdict, c.verdict) << c.what;
        EXPECT_EQ(sum.stored, c.stored) << c.what;
        EXPECT_EQ(sum.missing, c.missing) << c.what;
    }
    // A configuration area whose first 29 data bytes run past the end cannot be read whole.
    EXPECT_EQ(Inspect(Built(R"({"items": [{"large": 1, "length": 237}, {"at": 240},
                                          {"large": "0x51", "length": 40}]})"))
                  .checksum.verdict,
              ChecksumVerdict::Unreadable);
}

// List 3 of node-address copies; A, B, C: three addresses.
std::string Copies(const std::string& items) {
    return R"({"items": [{"at": "0x80"}, )" + items + R"(, {"end": true}]})";
}
const Address kA = {0x02, 0, 0, 0, 0, 0x0A};
const Address kB = {0x02, 0, 0, 0, 0, 0x0B};
const Address kC = {0x02, 0, 0, 0, 0, 0x0C};

TEST(EepromInspect, NodeAddressVote) {
    const struct {
        const char* what;
        std::string items;
        std::optional<Address> chosen;
    } cases[] = {
        {"two of three plain copies agree",
         R"({"node_address": "02000000000b"}, {"node_address": "02000000000a"},
            {"node_address": "02000000000a"})",
         kA},
        {"one plain and one different reversed: the plain one, collected first",
         R"({"node_address": "02000000000b", "reversed": true},
            {"node_address": "02000000000a"})",
         kA},
        {"plain A B B and reversed A: a tie, A's first copy stands earlier",
         R"({"node_address": "02000000000a"}, {"node_address": "02000000000b"},
            {"node_address": "02000000000b"}, {"node_address": "02000000000a", "reversed": true})",
         kA},
        {"a copy with a wrong check value is skipped, the later ones still count",
         R"({"node_address": "02000000000a", "check": 0}, {"node_address": "02000000000b"},
            {"node_address": "02000000000a", "reversed": true})",
         kB},
        {"only three plain copies are sought",
         R"({"node_address": "02000000000b"}, {"node_address": "02000000000c"},
            {"node_address": "02000000000a"}, {"node_address": "02000000000a"},
            {"node_address": "02000000000a"})",
         kB},
        {"only two reversed copies are sought",
         R"({"node_address": "02000000000a", "reversed": true},
            {"node_address": "02000000000b", "reversed": true},
            {"node_address": "02000000000b", "reversed": true})",
         kA},
        {"a copy of 6 data bytes reads its check value as 0x0000: wrong for this one",
         R"({"large": 2, "data": "02000000000b"}, {"node_address": "02000000000c"})", kC},
        // The adapter reads a short copy into zeros: the bytes it lacks are 0.
        {"a copy of 6 data bytes whose check value is 0x0000 is a candidate",
         R"({"large": 2, "data": "02608c11ff7a"}, {"node_address": "02000000000c"})",
         Address{0x02, 0x60, 0x8C, 0x11, 0xFF, 0x7A}},
        {"a copy of 7 data bytes whose check value is 0x0001: its high byte reads as 0",
         R"({"large": 2, "data": "02a0c900420001"}, {"node_address": "02000000000c"})",
         Address{0x02, 0xA0, 0xC9, 0x00, 0x42, 0x00}},
        {"a copy of 7 data bytes whose check value is 0x0001, stored as 0x02",
         R"({"large": 2, "data": "02a0c900420002"}, {"node_address": "02000000000c"})", kC},
        {"a copy of 5 data bytes: its sixth address byte and its check value read as 0",
         R"({"large": 2, "data": "02a0c90042"}, {"node_address": "02000000000c"})", kC},
        {"no good copy", R"({"node_address": "02000000000a", "check": 1})", std::nullopt},
    };
    for (const auto& c : cases) {
        Inspection r = Inspect(Built(Copies(c.items)));
        EXPECT_EQ(r.nodeAddress, c.chosen) << c.what;
    }
}

TEST(EepromInspect, UnreadableCopyEndsItsCollectionOnly) {
    Inspection r = Inspect(Built(Copies(R"(
        {"node_address": "02000000000a"}, {"node_address": "02000000000b", "reversed": true},
        {"large": 16, "length": 79}, {"at": "0xE8"}, {"large": 2, "length": 40})")));
    ASSERT_EQ(r.lists[2].items.size(), 4u);
    EXPECT_EQ(r.lists[2].items[3].offset, 0xE8u);
    ASSERT_EQ(r.copies.size(), 3u);
    EXPECT_EQ(r.copies[1].verdict, CopyVerdict::Unreadable);
    EXPECT_EQ(r.copies[2].name, kReversedAddressName);
    EXPECT_EQ(r.copies[2].verdict, CopyVerdict::Good);
    EXPECT_EQ(r.nodeAddress, kA);
}

TEST(EepromInspect, WalksEndInsideTheImage) {
    // A length that would wrap a 16-bit offset.
    Inspection r = Inspect(Built(R"({"items": [{"large": 1, "length": "0xFFFF"}]})"));
    ASSERT_EQ(r.lists[0].items.size(), 1u);
    EXPECT_TRUE(r.lists[0].items[0].truncated);
    EXPECT_EQ(r.lists[0].items[0].data.size(), 253u);
    EXPECT_EQ(r.lists[0].end, ListEnd::PastEnd);
    EXPECT_EQ(r.lists[1].end, ListEnd::Absent);

    // A configuration area whose length lies outside the image: list 2 starts past it.
    r = Inspect(Built(R"({"items": [{"large": 1, "length": 251}, {"at": 254},
                                 {"raw": "d1"}]})"));
    ASSERT_EQ(r.lists[0].items.size(), 2u);
    EXPECT_EQ(r.lists[0].items[1].offset, 254u);
    EXPECT_TRUE(r.lists[0].items[1].truncated);
    EXPECT_EQ(r.lists[1].start, 257u);
    EXPECT_TRUE(r.lists[1].items.empty());
    EXPECT_EQ(r.lists[1].end, ListEnd::PastEnd);
    EXPECT_EQ(r.checksum.verdict, ChecksumVerdict::Unreadable);

    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        Image any;
        for (uint8_t& b : any) {
            b = static_cast<uint8_t>(random());
        }
        if (round % 2) {  // make tags that claim long items common
            any[random() % kSize] = 0xD1;
            any[random() % kSize] = 0x82;
        }
        Inspection i = Inspect(any);
        for (const ItemList& list : i.lists) {
            size_t last = 0;
            for (const Item& item : list.items) {
                ASSERT_LT(item.offset, kSize);
                ASSERT_TRUE(item.offset >= last);
                ASSERT_LE(item.data.size(), item.length);
                ASSERT_LE(item.offset + item.data.size(), kSize);
                last = item.offset + 1;
            }
        }
        ASSERT_LE(i.copies.size(), 5u);
    }
}

}  // namespace
