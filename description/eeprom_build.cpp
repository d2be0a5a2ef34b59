// Building an image from its structured description: each item kind has its own writer,
// picked from a table by the one kind key the item carries.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>

#include "description/eeprom_image.h"

namespace description::eeprom {

using input::Node;

namespace {

std::string Offset(size_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02zX", offset);
    return text;
}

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

    // One writer per item kind: the item, the value under its kind key, and whether the
    // item stands inside a config_area.
    using Writer = void (Builder::*)(const Node& item, const Node& value, bool inArea);
    struct Kind {
        const char* key;
        std::initializer_list<const char*> keys;  // every key an item of this kind may carry
        Writer write;
    };
    static const Kind kKinds[9];

    void One(const Node& item, bool inArea) {
        if (!item.IsObject()) {
            item.Fail("expected an item object");
        }
        const Kind* kind = nullptr;
        for (const Kind& k : kKinds) {
            if (item.Has(k.key)) {
                if (kind != nullptr) {
                    item.Fail(std::string("an item has one kind, got \"") + kind->key +
                              "\" and \"" + k.key + "\"");
                }
                kind = &k;
            }
        }
        if (kind == nullptr) {
            item.Fail(
                "an item needs one of at, config_area, checksum, config, node_address, end, "
                "small, large, raw");
        }
        item.ExpectObject(kind->keys);
        (this->*kind->write)(item, item[kind->key], inArea);
    }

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

    // "auto" or a number.
    static std::optional<uint16_t> Value(const Node& v) {
        if (v.IsString() && v.String() == "auto") {
            return std::nullopt;
        }
        return static_cast<uint16_t>(v.Number(0, 0xFFFF));
    }

    void At(const Node&, const Node& value, bool inArea) {
        if (inArea) {
            value.Fail("\"at\" cannot move the position inside a config_area");
        }
        pos_ = static_cast<size_t>(value.Number(0, kSize));
    }

    void ConfigArea(const Node&, const Node& value, bool inArea) {
        if (inArea) {
            value.Fail("a config_area cannot hold another");
        }
        size_t tag = pos_;
        PutAll(LargeItem(kConfigAreaName, 0, {}), value);
        lastArea_ = tag;
        Items(value, true);
        size_t length = pos_ - (tag + 3);
        image_[tag + 1] = static_cast<uint8_t>(length);
        image_[tag + 2] = static_cast<uint8_t>(length >> 8);
    }

    void ChecksumItem(const Node&, const Node& value, bool) {
        std::optional<uint16_t> given = Value(value);
        if (!given && !lastArea_) {
            value.Fail("\"auto\" needs a config_area before it");
        }
        size_t tag = pos_;
        uint16_t word = given.value_or(0);
        PutAll(SmallItem(kChecksumType, 2,
                         {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)}),
               value);
        size_t data = tag + 1;
        if (!given) {
            sums_.push_back({*lastArea_, tag, data});
        }
    }

    void Config(const Node&, const Node& value, bool) {
        std::vector<uint8_t> bytes = value.Bytes(7);
        PutAll(SmallItem(kConfigType, static_cast<uint8_t>(bytes.size()), bytes), value);
    }

    void NodeAddress(const Node& item, const Node& value, bool) {
        std::vector<uint8_t> address = value.Hex(6, 6);
        bool reversed = item.Has("reversed") && item["reversed"].Bool();
        std::optional<uint16_t> check;
        if (item.Has("check")) {
            check = Value(item["check"]);
        }
        PutAll(NodeAddressItem(address.data(), reversed, check), value);
    }

    void End(const Node&, const Node& value, bool) {
        if (!value.Bool()) {
            value.Fail("\"end\" must be true");
        }
        PutAll(SmallItem(kEndType, 0, {}), value);
    }

    void Small(const Node& item, const Node& value, bool) {
        uint8_t type = static_cast<uint8_t>(value.Number(0, 15));
        std::vector<uint8_t> data;
        if (item.Has("data")) {
            data = item["data"].Bytes(7);
        }
        uint8_t length =
            static_cast<uint8_t>(item.Has("length") ? item["length"].Number(0, 7) : data.size());
        PutAll(SmallItem(type, length, data), value);
    }

    void Large(const Node& item, const Node& value, bool) {
        uint8_t name = static_cast<uint8_t>(value.Number(0, 0x7F));
        std::vector<uint8_t> data;
        if (item.Has("data")) {
            data = item["data"].Bytes(kSize);
        }
        uint32_t length = static_cast<uint32_t>(
            item.Has("length") ? item["length"].Number(0, 0xFFFF) : data.size());
        PutAll(LargeItem(name, static_cast<uint16_t>(length), data), value);
    }

    void Raw(const Node&, const Node& value, bool) { PutAll(value.Hex(0, kSize), value); }

    Image image_;
    std::array<bool, kSize> written_{};
    size_t pos_ = 0;
    std::optional<size_t> lastArea_;
    std::vector<Sum> sums_;
};

// In the order an item's kind is looked for, which is the order an error names them.
const Builder::Kind Builder::kKinds[9] = {
    {"at", {"at"}, &Builder::At},
    {"config_area", {"config_area"}, &Builder::ConfigArea},
    {"checksum", {"checksum"}, &Builder::ChecksumItem},
    {"config", {"config"}, &Builder::Config},
    {"node_address", {"node_address", "reversed", "check"}, &Builder::NodeAddress},
    {"end", {"end"}, &Builder::End},
    {"small", {"small", "data", "length"}, &Builder::Small},
    {"large", {"large", "data", "length"}, &Builder::Large},
    {"raw", {"raw"}, &Builder::Raw},
};

}  // namespace

Image Build(const Node& form) {
    form.ExpectObject({"items"});
    Builder builder;
    builder.Items(form["items"], false);
    return builder.Finish();
}

}  // namespace description::eeprom
