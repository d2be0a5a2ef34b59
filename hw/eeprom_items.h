// The EEPROM's tagged items (Plug and Play ISA resource-data tag encoding): item search,
// the node-address vote, the checksum and the small configuration items.
#pragma once

#include <stdint.h>

#include "hw/status.h"

namespace hw {

// Tag byte: a large item has bit 7 set and its name in bits 0-6, followed by a 16-bit
// length (low byte first); a small item has its type in bits 3-6 and its length in bits
// 0-2.  The small item of type 15 ends a list.
constexpr uint8_t kTagLarge = 0x80;
constexpr uint8_t kTagLargeName = 0x7F;
constexpr uint8_t kTagSmallType = 0x78;
constexpr uint8_t kTagSmallLength = 0x07;
constexpr uint8_t kTagEnd = 0x78;

constexpr uint8_t LargeTag(uint8_t name) {
    return static_cast<uint8_t>(kTagLarge | name);
}
constexpr uint8_t SmallTag(uint8_t type) {
    return static_cast<uint8_t>((type & 0x0F) << 3);
}

// Item lists: 1 from offset 0; 2 inside the data of the large item named 0x51 of list 1;
// 3 from offset 0x80.  Any other list number is list 1.
constexpr uint8_t kList1 = 1;
constexpr uint8_t kList2 = 2;
constexpr uint8_t kList3 = 3;
constexpr uint32_t kList3Start = 0x80;

constexpr uint8_t kItemConfigArea = 0x51;   // large, list 1: its data is list 2
constexpr uint8_t kItemChecksum = 13;       // small, list 2: the EEPROM check value
constexpr uint8_t kItemConfiguration = 10;  // small, list 2: configuration bytes
constexpr uint8_t kItemNodeAddress = 2;     // large, list 3: plain node-address copy
constexpr uint8_t kItemNodeReversed = 3;    // large, list 3: bit-reversed copy

// The item buffer: the caller puts the wanted tag in byte 0.  A found item is copied from
// its tag on, a large one cut to its header and first 29 data bytes; the bytes after it are
// zero.
constexpr uint32_t kItemBufferSize = 32;
constexpr uint32_t kLargeItemDataKept = kItemBufferSize - 3;

constexpr uint16_t kCheckValueStart = 1;

struct NodeCandidate {
    uint8_t Address[6];
    uint8_t Votes;
};
constexpr uint16_t kMaxNodeCandidates = 5;

constexpr uint32_t kConfigBytes = 4;

// Finds the occurrence-th item (1 for the first) of the wanted tag's name or type in one
// list.  position receives the offset of its tag.  kEepromEndTag when the list ends first;
// a failed EEPROM read ends the search with its status (kEepromOffsetRange once the walk
// passes the end of the EEPROM).
Status EepromFindItem(uint32_t ioBase, uint16_t occurrence, uint8_t list,
                      uint8_t item[kItemBufferSize], uint16_t* position);

// Adds the copies of one node-address item (named by the tag in item[0]) whose check value
// is right to candidates, from firstFree on; returns how many were added.
uint16_t EepromCollectNodeAddresses(uint32_t ioBase,
                                    NodeCandidate (&candidates)[kMaxNodeCandidates],
                                    uint16_t firstFree, uint8_t item[kItemBufferSize]);

// The node address with the most good copies; both outputs zero and kNoNodeAddress when
// there is none.
Status EepromReadNodeAddress(uint32_t ioBase, uint8_t address[6], uint8_t reversed[6]);

// kOk, kBadChecksum, or kEepromSilent when the EEPROM does not acknowledge.
Status EepromVerifyChecksum(uint32_t ioBase);

// Copies the data of the first small item of the type in list 2, at most kConfigBytes of
// it; kNoConfigItem when the EEPROM is not valid or there is no such item.
Status EepromReadSmallItem(uint32_t ioBase, uint16_t eepromValid, uint8_t type,
                           uint8_t (&output)[kConfigBytes]);

// One byte, most significant bit first, into the 16-bit check value.
uint16_t CheckValueUpdate(uint8_t byte, uint16_t check);

uint8_t ReverseByteBits(uint8_t byte);

}  // namespace hw
