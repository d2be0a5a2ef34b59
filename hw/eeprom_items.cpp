// EEPROM items.  Offsets are kept in 32 bits, so no item length can wrap a walk back to
// the start: every walk ends at an end tag or past the end of the EEPROM.
#include "hw/eeprom_items.h"

#include "hw/eeprom.h"

namespace hw {

namespace {

bool IsLarge(uint8_t tag) {
    return (tag & kTagLarge) != 0;
}
bool IsEnd(uint8_t tag) {
    return !IsLarge(tag) && (tag & kTagSmallType) == kTagEnd;
}

Status ReadLargeLength(uint32_t ioBase, uint32_t tagOffset, uint32_t* length) {
    uint8_t bytes[2] = {0, 0};
    const Status status = EepromRead(ioBase, tagOffset + 1, 2, bytes);
    *length = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8);
    return status;
}

// List 2 is the data of the configuration area, the first large item 0x51 of list 1.
Status FindList2(uint32_t ioBase, uint32_t* start) {
    uint32_t offset = 0;
    for (;;) {
        uint8_t tag = 0;
        Status status = EepromRead(ioBase, offset, 1, &tag);
        if (status != kOk) {
            return status;
        }
        if (IsLarge(tag)) {
            if ((tag & kTagLargeName) == kItemConfigArea) {
                *start = offset + 3;
                return kOk;
            }
            uint32_t length = 0;
            status = ReadLargeLength(ioBase, offset, &length);
            if (status != kOk) {
                return status;
            }
            offset += 3 + length;
        } else {
            if (IsEnd(tag)) {
                return kEepromEndTag;
            }
            offset += 1 + (tag & kTagSmallLength);
        }
    }
}

bool Matches(uint8_t wanted, uint8_t tag) {
    if (IsLarge(wanted) != IsLarge(tag)) {
        return false;
    }
    if (IsLarge(tag)) {
        return (wanted & kTagLargeName) == (tag & kTagLargeName);
    }
    return (wanted & kTagSmallType) == (tag & kTagSmallType);
}

}  // namespace

Status EepromFindItem(uint32_t ioBase, uint16_t occurrence, uint8_t list,
                      uint8_t item[kItemBufferSize], uint16_t* position) {
    const uint8_t wanted = item[0];
    // A short item leaves zeros, not an earlier item's bytes, where its record reads on.
    for (uint32_t i = 1; i < kItemBufferSize; ++i) {
        item[i] = 0;
    }

    uint32_t offset = 0;
    if (list == kList3) {
        offset = kList3Start;
    } else if (list == kList2) {
        const Status status = FindList2(ioBase, &offset);
        if (status != kOk) {
            return status;
        }
    }

    uint16_t matches = 0;
    for (;;) {
        uint8_t tag = 0;
        Status status = EepromRead(ioBase, offset, 1, &tag);
        if (status != kOk) {
            return status;
        }
        if (IsEnd(tag)) {
            return kEepromEndTag;
        }
        *position = static_cast<uint16_t>(offset);

        uint32_t header = 1;
        uint32_t length = tag & kTagSmallLength;
        if (IsLarge(tag)) {
            header = 3;
            status = ReadLargeLength(ioBase, offset, &length);
            if (status != kOk) {
                return status;
            }
        }
        if (Matches(wanted, tag)) {
            ++matches;
            if (matches == occurrence) {
                const uint32_t kept = length > kLargeItemDataKept ? kLargeItemDataKept : length;
                return EepromRead(ioBase, offset, header + kept, item);
            }
        }
        offset += header + length;
    }
}

uint16_t EepromCollectNodeAddresses(uint32_t ioBase,
                                    NodeCandidate (&candidates)[kMaxNodeCandidates],
                                    uint16_t firstFree, uint8_t item[kItemBufferSize]) {
    const uint8_t name = item[0] & kTagLargeName;
    const bool reversed = name == kItemNodeReversed;
    const uint16_t sought = name == kItemNodeAddress ? 3 : (reversed ? 2 : 0);

    uint16_t added = 0;
    for (uint16_t occurrence = 1; occurrence <= sought; ++occurrence) {
        uint16_t position = 0;
        if (EepromFindItem(ioBase, occurrence, kList3, item, &position) != kOk) {
            break;
        }
        // Record: tag, 16-bit length, six address bytes as stored, their check value.
        uint16_t check = kCheckValueStart;
        for (uint32_t i = 3; i < 9; ++i) {
            check = CheckValueUpdate(item[i], check);
        }
        const uint16_t stored = static_cast<uint16_t>(item[9] | (item[10] << 8));
        if (check != stored) {
            continue;
        }
        if (firstFree + added >= kMaxNodeCandidates) {
            break;
        }
        NodeCandidate& candidate = candidates[firstFree + added];
        for (uint32_t i = 0; i < 6; ++i) {
            candidate.Address[i] = reversed ? ReverseByteBits(item[3 + i]) : item[3 + i];
        }
        ++added;
    }
    return added;
}

Status EepromReadNodeAddress(uint32_t ioBase, uint8_t address[6], uint8_t reversed[6]) {
    NodeCandidate candidates[kMaxNodeCandidates] = {};
    uint8_t item[kItemBufferSize] = {};

    item[0] = LargeTag(kItemNodeAddress);
    uint16_t count = EepromCollectNodeAddresses(ioBase, candidates, 0, item);
    item[0] = LargeTag(kItemNodeReversed);
    count =
        static_cast<uint16_t>(count + EepromCollectNodeAddresses(ioBase, candidates, count, item));

    if (count == 0) {
        for (uint32_t i = 0; i < 6; ++i) {
            address[i] = 0;
            reversed[i] = 0;
        }
        return kNoNodeAddress;
    }

    // Each candidate counts the copies equal to it from itself on, so the first copy of
    // an address carries all its votes and the earliest wins a tie.
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t votes = 0;
        for (uint16_t j = i; j < count; ++j) {
            bool same = true;
            for (uint32_t k = 0; k < 6; ++k) {
                same = same && candidates[i].Address[k] == candidates[j].Address[k];
            }
            if (same) {
                ++votes;
            }
        }
        candidates[i].Votes = votes;
    }
    uint16_t winner = 0;
    for (uint16_t i = 1; i < count; ++i) {
        if (candidates[i].Votes > candidates[winner].Votes) {
            winner = i;
        }
    }

    for (uint32_t i = 0; i < 6; ++i) {
        address[i] = candidates[winner].Address[i];
        reversed[i] = ReverseByteBits(address[i]);
    }
    return kOk;
}

Status EepromVerifyChecksum(uint32_t ioBase) {
    uint8_t item[kItemBufferSize] = {};
    uint16_t areaTag = 0;
    item[0] = LargeTag(kItemConfigArea);
    Status status = EepromFindItem(ioBase, 1, kList1, item, &areaTag);
    if (status != kOk) {
        return status == kEepromNoAck ? kEepromSilent : kBadChecksum;
    }

    uint16_t checksumTag = 0;
    item[0] = SmallTag(kItemChecksum);
    if (EepromFindItem(ioBase, 1, kList2, item, &checksumTag) != kOk) {
        return kBadChecksum;
    }

    // From the configuration area's tag through the checksum item's tag; a byte that
    // cannot be read counts as 0.
    uint16_t check = kCheckValueStart;
    for (uint32_t offset = areaTag; offset <= checksumTag; ++offset) {
        uint8_t byte = 0;
        EepromRead(ioBase, offset, 1, &byte);
        check = CheckValueUpdate(byte, check);
    }
    const uint16_t stored = static_cast<uint16_t>(item[1] | (item[2] << 8));
    return check == stored ? kOk : kBadChecksum;
}

Status EepromReadSmallItem(uint32_t ioBase, uint16_t eepromValid, uint8_t type,
                           uint8_t (&output)[kConfigBytes]) {
    if (eepromValid == 0) {
        return kNoConfigItem;
    }
    uint8_t item[kItemBufferSize] = {};
    uint16_t position = 0;
    item[0] = SmallTag(type);
    if (EepromFindItem(ioBase, 1, kList2, item, &position) != kOk) {
        return kNoConfigItem;
    }
    uint32_t length = item[0] & kTagSmallLength;
    if (length > kConfigBytes) {
        length = kConfigBytes;
    }
    for (uint32_t i = 0; i < length; ++i) {
        output[i] = item[1 + i];
    }
    return kOk;
}

uint16_t CheckValueUpdate(uint8_t byte, uint16_t check) {
    for (uint32_t mask = 0x80; mask != 0; mask >>= 1) {
        const uint32_t in = (byte & mask) != 0 ? 1u : 0u;
        const uint32_t feedback = in ^ ((check >> 6) & 1u) ^ ((check >> 8) & 1u) ^
                                  ((check >> 11) & 1u) ^ ((check >> 15) & 1u);
        check = static_cast<uint16_t>((check << 1) | feedback);
    }
    return check;
}

uint8_t ReverseByteBits(uint8_t byte) {
    uint8_t reversed = 0;
    for (uint32_t bit = 0; bit < 8; ++bit) {
        if ((byte & (1u << bit)) != 0) {
            reversed = static_cast<uint8_t>(reversed | (0x80u >> bit));
        }
    }
    return reversed;
}

}  // namespace hw
