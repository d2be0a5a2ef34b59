// Reading an image back as the adapter's initialisation walks it: the three item lists,
// the checksum over the configuration area, the node-address copies and their vote.
#include <algorithm>

#include "description/eeprom_image.h"

namespace description::eeprom {

namespace {

ItemList Walk(const Image& image, int number, size_t start) {
    ItemList list;
    list.number = number;
    list.start = start;
    size_t p = start;  // never wraps: every step moves forward, and the walk stops past 255
    for (;;) {
        if (p >= kSize) {
            list.end = ListEnd::PastEnd;
            list.endOffset = p;
            return list;
        }
        Item item;
        item.offset = p;
        item.tag = image[p];
        size_t dataStart;
        if (item.tag & 0x80) {
            item.large = true;
            item.kind = item.tag & 0x7F;
            if (p + 2 >= kSize) {  // the length itself lies outside
                item.truncated = true;
                list.items.push_back(item);
                list.end = ListEnd::PastEnd;
                list.endOffset = kSize;
                return list;
            }
            item.length = image[p + 1] | image[p + 2] << 8;
            dataStart = p + 3;
        } else {
            item.kind = (item.tag >> 3) & 0x0F;
            if (item.kind == kEndType) {
                list.end = ListEnd::EndTag;
                list.endOffset = p;
                return list;
            }
            item.length = item.tag & 0x07;
            dataStart = p + 1;
        }
        size_t dataEnd = dataStart + item.length;
        item.truncated = dataEnd > kSize;
        for (size_t i = dataStart; i < std::min(dataEnd, kSize); ++i) {
            item.data.push_back(image[i]);
        }
        list.items.push_back(item);
        p = dataEnd;
    }
}

const Item* First(const ItemList& list, bool large, uint8_t kind) {
    for (const Item& item : list.items) {
        if (item.large == large && item.kind == kind) {
            return &item;
        }
    }
    return nullptr;
}

// An item search reads a found item whole from its tag, a large one's data only up to
// 29 bytes; if that runs past the end of the image, the item is not found.
bool Readable(const Item& item) {
    if (!item.large) {
        return !item.truncated;
    }
    if (item.offset + 2 >= kSize) {
        return false;
    }
    return item.offset + 3 + std::min<uint32_t>(item.length, 29) <= kSize;
}

Checksum CheckChecksum(const Image& image, const ItemList& list1, const ItemList& list2) {
    Checksum sum;
    const Item* area = First(list1, true, kConfigAreaName);
    if (area == nullptr) {
        sum.verdict = ChecksumVerdict::NoConfigArea;
        return sum;
    }
    if (!Readable(*area)) {
        sum.verdict = ChecksumVerdict::Unreadable;
        return sum;
    }
    const Item* item = First(list2, false, kChecksumType);
    if (item == nullptr) {
        sum.verdict = ChecksumVerdict::NoChecksumItem;
        return sum;
    }
    if (!Readable(*item)) {
        sum.verdict = ChecksumVerdict::Unreadable;
        return sum;
    }
    sum.from = area->offset;
    sum.through = item->offset;
    sum.computed = CheckValue(image.data() + sum.from, sum.through - sum.from + 1);
    // The item is read into a zeroed buffer: a stored byte the item lacks reads as 0.
    uint8_t stored[2] = {};
    std::copy_n(item->data.begin(), std::min<size_t>(item->data.size(), 2), stored);
    sum.missing = static_cast<unsigned>(2 - std::min<size_t>(item->data.size(), 2));
    sum.stored = static_cast<uint16_t>(stored[0] | stored[1] << 8);
    sum.verdict = sum.stored == sum.computed ? ChecksumVerdict::Ok : ChecksumVerdict::Mismatch;
    return sum;
}

void Collect(const ItemList& list3, uint8_t name, unsigned most, Inspection& out) {
    unsigned found = 0;
    for (const Item& item : list3.items) {
        if (!item.large || item.kind != name) {
            continue;
        }
        if (++found > most) {
            return;
        }
        AddressCopy copy;
        copy.offset = item.offset;
        copy.name = name;
        if (!Readable(item)) {
            copy.verdict = CopyVerdict::Unreadable;
            out.copies.push_back(copy);
            return;
        }
        // As the adapter reads it: into a zeroed buffer, so a byte the item lacks reads as 0.
        uint8_t record[8] = {};
        const size_t held = std::min<size_t>(item.data.size(), sizeof record);
        std::copy_n(item.data.begin(), held, record);
        copy.missing = static_cast<unsigned>(sizeof record - held);
        std::copy_n(record, copy.stored.size(), copy.stored.begin());
        copy.storedCheck = static_cast<uint16_t>(record[6] | record[7] << 8);
        copy.computedCheck = CheckValue(copy.stored.data(), copy.stored.size());
        copy.verdict =
            copy.storedCheck == copy.computedCheck ? CopyVerdict::Good : CopyVerdict::BadCheck;
        copy.address = copy.stored;
        if (name == kReversedAddressName) {
            std::transform(copy.address.begin(), copy.address.end(), copy.address.begin(),
                           ReverseBits);
        }
        out.copies.push_back(copy);
    }
}

void Vote(Inspection& out) {
    std::vector<size_t> candidates;
    for (size_t i = 0; i < out.copies.size(); ++i) {
        if (out.copies[i].verdict == CopyVerdict::Good) {
            out.copies[i].candidate = static_cast<int>(candidates.size());
            candidates.push_back(i);
        }
    }
    unsigned best = 0;
    for (size_t c = 0; c < candidates.size(); ++c) {
        AddressCopy& copy = out.copies[candidates[c]];
        for (size_t d = c; d < candidates.size(); ++d) {
            copy.votes += out.copies[candidates[d]].address == copy.address ? 1 : 0;
        }
        if (copy.votes > best) {
            best = copy.votes;
            out.winner = static_cast<int>(candidates[c]);
        }
    }
    if (out.winner >= 0) {
        out.nodeAddress = out.copies[static_cast<size_t>(out.winner)].address;
    }
}

}  // namespace

Inspection Inspect(const Image& image) {
    Inspection out;
    out.lists[0] = Walk(image, 1, 0);
    const Item* area = First(out.lists[0], true, kConfigAreaName);
    if (area != nullptr) {
        out.lists[1] = Walk(image, 2, area->offset + 3);
    } else {
        out.lists[1].number = 2;
        out.lists[1].end = ListEnd::Absent;
    }
    out.lists[2] = Walk(image, 3, kList3Start);
    out.checksum = CheckChecksum(image, out.lists[0], out.lists[1]);
    Collect(out.lists[2], kPlainAddressName, 3, out);
    Collect(out.lists[2], kReversedAddressName, 2, out);
    Vote(out);
    if (const Item* config = First(out.lists[1], false, kConfigType)) {
        out.config = *config;
    }
    return out;
}

const char* ChecksumVerdictText(ChecksumVerdict verdict) {
    switch (verdict) {
        case ChecksumVerdict::Ok:
            return "ok";
        case ChecksumVerdict::Mismatch:
            return "wrong";
        case ChecksumVerdict::NoConfigArea:
            return "no configuration area";
        case ChecksumVerdict::NoChecksumItem:
            return "no checksum item";
        case ChecksumVerdict::Unreadable:
            return "runs past the end";
    }
    return "?";
}

const char* CopyVerdictText(CopyVerdict verdict) {
    switch (verdict) {
        case CopyVerdict::Good:
            return "ok";
        case CopyVerdict::BadCheck:
            return "wrong check value";
        case CopyVerdict::Unreadable:
            return "runs past the end";
    }
    return "?";
}

std::string MissingBytesText(unsigned missing) {
    return std::to_string(missing) + (missing == 1 ? " byte" : " bytes") + " missing, read as 0";
}

}  // namespace description::eeprom
