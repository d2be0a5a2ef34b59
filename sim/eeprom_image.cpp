#include "sim/eeprom_image.h"

#include <algorithm>
#include <cstdio>

namespace sim::eeprom {

using input::Node;

uint16_t CheckValueStep(uint16_t value, uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
        unsigned in = (byte >> bit) & 1u;
        unsigned feedback = in ^ ((value >> 6) & 1u) ^ ((value >> 8) & 1u) ^ ((value >> 11) & 1u) ^
                            ((value >> 15) & 1u);
        value = static_cast<uint16_t>((value << 1) | feedback);
    }
    return value;
}

uint16_t CheckValue(const uint8_t* bytes, size_t count) {
    uint16_t value = 1;
    for (size_t i = 0; i < count; ++i) {
        value = CheckValueStep(value, bytes[i]);
    }
    return value;
}

uint8_t ReverseBits(uint8_t byte) {
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i) {
        out = static_cast<uint8_t>(out | (((byte >> i) & 1u) << (7 - i)));
    }
    return out;
}

std::string HexBytes(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

// --- Building ---

namespace {

std::string Offset(size_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02zX", offset);
    return text;
}

const char* const kKinds[] = {"at",  "config_area", "checksum", "config", "node_address",
                              "end", "small",       "large",    "raw"};

class Builder {
  public:
    Builder() { image_.fill(0xFF); }

    void Items(const Node& list, bool inArea) {
        for (const Node& item : list.Elements()) {
            One(item, inArea);
        }
    }

    Image Finish() {
        // A checksum may cover an earlier checksum's data bytes: fill them in order.
        std::sort(sums_.begin(), sums_.end(),
                  [](const Sum& a, const Sum& b) { return a.tag < b.tag; });
        for (const Sum& s : sums_) {
            uint16_t value = CheckValue(image_.data() + s.area, s.tag - s.area + 1);
            image_[s.data] = static_cast<uint8_t>(value);
            image_[s.data + 1] = static_cast<uint8_t>(value >> 8);
        }
        return image_;
    }

  private:
    struct Sum {
        size_t area, tag, data;
    };

    void Put(uint8_t byte, const Node& at) {
        if (pos_ >= kSize) {
            at.Fail("runs past the end of the EEPROM (offset " + Offset(pos_) + ")");
        }
        if (written_[pos_]) {
            at.Fail("overwrites offset " + Offset(pos_) + ", written by an earlier item");
        }
        written_[pos_] = true;
        image_[pos_++] = byte;
    }

    void PutAll(const std::vector<uint8_t>& bytes, const Node& at) {
        for (uint8_t b : bytes) {
            Put(b, at);
        }
    }

    void PutLength(uint32_t length, const Node& at) {
        Put(static_cast<uint8_t>(length), at);
        Put(static_cast<uint8_t>(length >> 8), at);
    }

    // "auto" or a number.
    static std::optional<uint16_t> Value(const Node& v) {
        if (v.IsString() && v.String() == "auto") {
            return std::nullopt;
        }
        return static_cast<uint16_t>(v.Number(0, 0xFFFF));
    }

    void One(const Node& item, bool inArea) {
        if (!item.IsObject()) {
            item.Fail("expected an item object");
        }
        const char* kind = nullptr;
        for (const char* k : kKinds) {
            if (item.Has(k)) {
                if (kind != nullptr) {
                    item.Fail(std::string("an item has one kind, got \"") + kind + "\" and \"" + k +
                              "\"");
                }
                kind = k;
            }
        }
        if (kind == nullptr) {
            item.Fail(
                "an item needs one of at, config_area, checksum, config, node_address, end, "
                "small, large, raw");
        }
        std::string k = kind;
        Node value = item[kind];
        if (k == "at") {
            item.ExpectObject({"at"});
            if (inArea) {
                value.Fail("\"at\" cannot move the position inside a config_area");
            }
            pos_ = static_cast<size_t>(value.Number(0, kSize));
        } else if (k == "config_area") {
            item.ExpectObject({"config_area"});
            if (inArea) {
                value.Fail("a config_area cannot hold another");
            }
            size_t tag = pos_;
            Put(0x80 | kConfigAreaName, value);
            PutLength(0, value);
            lastArea_ = tag;
            Items(value, true);
            size_t length = pos_ - (tag + 3);
            image_[tag + 1] = static_cast<uint8_t>(length);
            image_[tag + 2] = static_cast<uint8_t>(length >> 8);
        } else if (k == "checksum") {
            item.ExpectObject({"checksum"});
            std::optional<uint16_t> given = Value(value);
            if (!given && !lastArea_) {
                value.Fail("\"auto\" needs a config_area before it");
            }
            size_t tag = pos_;
            Put(kChecksumType << 3 | 2, value);
            size_t data = pos_;
            Put(static_cast<uint8_t>(given.value_or(0)), value);
            Put(static_cast<uint8_t>(given.value_or(0) >> 8), value);
            if (!given) {
                sums_.push_back({*lastArea_, tag, data});
            }
        } else if (k == "config") {
            item.ExpectObject({"config"});
            std::vector<uint8_t> bytes = value.Bytes(7);
            Put(static_cast<uint8_t>(kConfigType << 3 | bytes.size()), value);
            PutAll(bytes, value);
        } else if (k == "node_address") {
            item.ExpectObject({"node_address", "reversed", "check"});
            std::vector<uint8_t> address = value.Hex(6, 6);
            bool reversed = item.Has("reversed") && item["reversed"].Bool();
            std::vector<uint8_t> stored = address;
            if (reversed) {
                std::transform(stored.begin(), stored.end(), stored.begin(), ReverseBits);
            }
            std::optional<uint16_t> check;
            if (item.Has("check")) {
                check = Value(item["check"]);
            }
            uint16_t c = check.value_or(CheckValue(stored.data(), stored.size()));
            Put(0x80 | (reversed ? kReversedAddressName : kPlainAddressName), value);
            PutLength(8, value);
            PutAll(stored, value);
            Put(static_cast<uint8_t>(c), value);
            Put(static_cast<uint8_t>(c >> 8), value);
        } else if (k == "end") {
            item.ExpectObject({"end"});
            if (!value.Bool()) {
                value.Fail("\"end\" must be true");
            }
            Put(kEndType << 3, value);
        } else if (k == "small") {
            item.ExpectObject({"small", "data", "length"});
            uint8_t type = static_cast<uint8_t>(value.Number(0, 15));
            std::vector<uint8_t> data;
            if (item.Has("data")) {
                data = item["data"].Bytes(7);
            }
            uint8_t length = static_cast<uint8_t>(item.Has("length") ? item["length"].Number(0, 7)
                                                                     : data.size());
            Put(static_cast<uint8_t>(type << 3 | length), value);
            PutAll(data, value);
        } else if (k == "large") {
            item.ExpectObject({"large", "data", "length"});
            uint8_t name = static_cast<uint8_t>(value.Number(0, 0x7F));
            std::vector<uint8_t> data;
            if (item.Has("data")) {
                data = item["data"].Bytes(kSize);
            }
            uint32_t length = static_cast<uint32_t>(
                item.Has("length") ? item["length"].Number(0, 0xFFFF) : data.size());
            Put(0x80 | name, value);
            PutLength(length, value);
            PutAll(data, value);
        } else {  // raw
            item.ExpectObject({"raw"});
            PutAll(value.Hex(0, kSize), value);
        }
    }

    Image image_;
    std::array<bool, kSize> written_{};
    size_t pos_ = 0;
    std::optional<size_t> lastArea_;
    std::vector<Sum> sums_;
};

}  // namespace

Image FromHex(const Node& hex) {
    Image image;
    image.fill(0xFF);
    std::vector<uint8_t> bytes = hex.Hex(0, kSize);
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

Image Build(const Node& form) {
    form.ExpectObject({"items"});
    Builder builder;
    builder.Items(form["items"], false);
    return builder.Finish();
}

Image FromDescription(const Node& value) {
    if (value.IsString()) {
        return FromHex(value);
    }
    if (!value.IsObject()) {
        value.Fail("expected a hex string, {\"items\": [...]} or null");
    }
    return Build(value);
}

// --- Reading back ---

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
    if (item->data.size() < 2) {
        sum.verdict = ChecksumVerdict::Short;
        return sum;
    }
    sum.stored = static_cast<uint16_t>(item->data[0] | item->data[1] << 8);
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
        std::copy_n(item.data.begin(), std::min<size_t>(item.data.size(), 6), copy.stored.begin());
        if (item.length < 8) {
            copy.verdict = CopyVerdict::Short;
            out.copies.push_back(copy);
            continue;
        }
        copy.storedCheck = static_cast<uint16_t>(item.data[6] | item.data[7] << 8);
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
        case ChecksumVerdict::Short:
            return "checksum item too short";
    }
    return "?";
}

const char* CopyVerdictText(CopyVerdict verdict) {
    switch (verdict) {
        case CopyVerdict::Good:
            return "ok";
        case CopyVerdict::BadCheck:
            return "wrong check value";
        case CopyVerdict::Short:
            return "too short";
        case CopyVerdict::Unreadable:
            return "runs past the end";
    }
    return "?";
}

}  // namespace sim::eeprom
