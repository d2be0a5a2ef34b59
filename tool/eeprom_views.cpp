#include "tool/eeprom_views.h"

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace tool {

namespace {

using namespace description::eeprom;

std::string ItemName(const Item& item) {
    if (item.large) {
        switch (item.kind) {
            case kConfigAreaName:
                return "configuration area";
            case kPlainAddressName:
                return "node address";
            case kReversedAddressName:
                return "node address, bits reversed";
        }
        return "large item " + Hex(item.kind, 2);
    }
    switch (item.kind) {
        case kConfigType:
            return "configuration";
        case kChecksumType:
            return "checksum";
    }
    return "small item type " + std::to_string(item.kind);
}

std::string Spaced(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) {
            out += ' ';
        }
        out += HexBytes(&bytes[i], 1);
    }
    return out;
}

const char* EndText(ListEnd end) {
    switch (end) {
        case ListEnd::EndTag:
            return "end tag";
        case ListEnd::PastEnd:
            return "past the end";
        case ListEnd::Absent:
            return "absent";
    }
    return "?";
}

std::string AddressText(const Address& a) {
    std::string out;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i != 0) {
            out += ':';
        }
        out += HexBytes(&a[i], 1);
    }
    return out;
}

// An object with room for its members from the start: one that grows copies the members
// it already holds (their names are const, so they cannot move), the lists with them.
Json ObjectWithRoom(size_t members) {
    Json j = Json::object();
    j.get_ref<Json::object_t&>().reserve(members);
    return j;
}

}  // namespace

Json InspectionJson(const Image& image, const Inspection& r) {
    Json j = ObjectWithRoom(8);  // and the image's name and verdict, which the caller adds
    Json lists = Json::array();
    for (const ItemList& list : r.lists) {
        Json items = Json::array();
        for (const Item& item : list.items) {
            Json entry = ObjectWithRoom(7);
            entry["offset"] = item.offset;
            entry["tag"] = item.tag;
            entry["kind"] = item.large ? "large" : "small";
            entry[item.large ? "name" : "type"] = item.kind;
            entry["length"] = item.length;
            entry["data"] = HexBytes(item.data.data(), item.data.size());
            entry["truncated"] = item.truncated;
            items.push_back(std::move(entry));
        }
        Json l = ObjectWithRoom(5);
        l["list"] = list.number;
        l["end"] = EndText(list.end);
        if (list.end != ListEnd::Absent) {
            l["start"] = list.start;
            l["end_offset"] = list.endOffset;
        }
        l["items"] = std::move(items);
        lists.push_back(std::move(l));
    }
    j["lists"] = std::move(lists);
    const Checksum& c = r.checksum;
    Json sum = ObjectWithRoom(6);
    sum["verdict"] = ChecksumVerdictText(c.verdict);
    if (c.through != 0) {
        sum["from"] = c.from;
        sum["through"] = c.through;
        sum["computed"] = c.computed;
        sum["stored"] = c.stored;
        if (c.missing != 0) {
            sum["missing_bytes"] = c.missing;
        }
    }
    j["checksum"] = std::move(sum);
    Json copies = Json::array();
    for (const AddressCopy& copy : r.copies) {
        Json cj = ObjectWithRoom(9);
        cj["offset"] = copy.offset;
        cj["name"] = copy.name;
        cj["verdict"] = CopyVerdictText(copy.verdict);
        if (copy.verdict != CopyVerdict::Unreadable) {
            cj["stored"] = HexBytes(copy.stored.data(), copy.stored.size());
            cj["stored_check"] = copy.storedCheck;
            cj["computed_check"] = copy.computedCheck;
            cj["address"] = HexBytes(copy.address.data(), copy.address.size());
        }
        if (copy.missing != 0) {
            cj["missing_bytes"] = copy.missing;
        }
        if (copy.candidate >= 0) {
            cj["votes"] = copy.votes;
        }
        copies.push_back(std::move(cj));
    }
    j["node_address_copies"] = std::move(copies);
    j["node_address"] = r.nodeAddress ? Json(HexBytes(r.nodeAddress->data(), 6)) : Json(nullptr);
    if (r.config) {
        Json config = ObjectWithRoom(3);
        config["offset"] = r.config->offset;
        config["data"] = HexBytes(r.config->data.data(), r.config->data.size());
        config["truncated"] = r.config->truncated;
        j["config"] = std::move(config);
    } else {
        j["config"] = nullptr;
    }
    j["hex"] = HexBytes(image.data(), image.size());
    return j;
}

std::string InspectionText(const Inspection& r) {
    std::string out;
    for (const ItemList& list : r.lists) {
        out += "List " + std::to_string(list.number);
        if (list.end == ListEnd::Absent) {
            out += ": absent (list 1 has no configuration area)\n";
            continue;
        }
        out += " from " + Hex(list.start, 2) + ", " + std::to_string(list.items.size()) +
               (list.items.size() == 1 ? " item, " : " items, ") +
               (list.end == ListEnd::EndTag ? "end tag at " + Hex(list.endOffset, 2)
                                            : std::string("runs past the end")) +
               "\n";
        std::vector<std::vector<std::string>> rows;
        for (const Item& item : list.items) {
            std::string data = Spaced(item.data);
            if (data.size() > 48) {
                data = data.substr(0, 45) + "...";
            }
            rows.push_back({Hex(item.offset, 2), Hex(item.tag, 2), ItemName(item),
                            std::to_string(item.length) + (item.length == 1 ? " byte" : " bytes") +
                                (item.truncated ? " (truncated)" : ""),
                            data});
        }
        out += Table(rows, 2);
    }
    const Checksum& c = r.checksum;
    out += "Checksum: " + std::string(ChecksumVerdictText(c.verdict));
    if (c.through != 0) {
        out += " (over " + Hex(c.from, 2) + "-" + Hex(c.through, 2) + ": computed " +
               Hex(c.computed, 4) + ", stored " + Hex(c.stored, 4) +
               (c.missing != 0 ? "; " + MissingBytesText(c.missing) : "") + ")";
    }
    out += "\nNode-address copies: " + std::to_string(r.copies.size()) + "\n";
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < r.copies.size(); ++i) {
        const AddressCopy& copy = r.copies[i];
        bool record = copy.verdict != CopyVerdict::Unreadable;
        rows.push_back({Hex(copy.offset, 2), copy.name == kPlainAddressName ? "plain" : "reversed",
                        record ? AddressText(copy.address) : "-",
                        record ? "check " + Hex(copy.storedCheck, 4) : "",
                        CopyVerdictText(copy.verdict) +
                            (copy.missing != 0 ? " (" + MissingBytesText(copy.missing) + ")" : ""),
                        copy.candidate >= 0
                            ? std::to_string(copy.votes) + (copy.votes == 1 ? " vote" : " votes") +
                                  (static_cast<int>(i) == r.winner ? ", chosen" : "")
                            : ""});
    }
    out += Table(rows, 2);
    out += "Node address: " +
           (r.nodeAddress ? AddressText(*r.nodeAddress) : std::string("none (no good copy)")) +
           "\n";
    out += "Configuration item: " +
           (r.config ? "at " + Hex(r.config->offset, 2) + ": " +
                           (r.config->data.empty() ? "no bytes" : Spaced(r.config->data)) +
                           (r.config->truncated ? " (truncated)" : "")
                     : std::string("none")) +
           "\n";
    return out;
}

std::string HexDump(const Image& image) {
    Cells cells;
    for (size_t i = 0; i < kSize; ++i) {
        cells[i].value = image[i];
    }
    return ByteDump(cells, 0, kSize - 1);
}

std::string ReadFailureText(ReadFailure failure) {
    switch (failure) {
        case ReadFailure::None:
            return "read";
        case ReadFailure::NoEeprom:
            return "nothing on the EEPROM bus acknowledged the select byte 0xA0";
        case ReadFailure::SelectWrite:
            return "the EEPROM did not acknowledge the select byte 0xA0";
        case ReadFailure::WordAddress:
            return "the EEPROM did not acknowledge the word address";
        case ReadFailure::SelectRead:
            return "the EEPROM did not acknowledge the select byte 0xA1 after the repeated start";
        case ReadFailure::NotShown:
            return "the read failed, and the bus record shows no step that did";
    }
    return "?";
}

// The layouts and the characters are i2cdump's (i2c-tools): "%02x " a byte, "XX " one that
// failed; then three spaces and one character a byte: '.' for 0x00 and 0xFF, '?' for
// any other byte outside printable ASCII, 'X' for a failed read.
std::string ByteDump(const Cells& cells, unsigned first, unsigned last) {
    std::string out = "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n";
    char text[8];
    for (unsigned row = first / 16 * 16; row <= last; row += 16) {
        std::snprintf(text, sizeof text, "%02x: ", row);
        out += text;
        std::string chars;
        for (unsigned i = row; i < row + 16; ++i) {
            const Cell& c = cells[i];
            if (i < first || i > last) {
                out += "   ";
                chars += ' ';
            } else if (!c.read()) {
                out += "XX ";
                chars += 'X';
            } else {
                const uint8_t b = static_cast<uint8_t>(c.value);
                std::snprintf(text, sizeof text, "%02x ", b);
                out += text;
                chars += b == 0x00 || b == 0xFF ? '.'
                         : b < 32 || b >= 127   ? '?'
                                                : static_cast<char>(b);
            }
        }
        out += "   " + chars + "\n";
    }
    return out;
}

std::string WordDump(const Cells& cells, unsigned first, unsigned last) {
    std::string out = "     0,8  1,9  2,a  3,b  4,c  5,d  6,e  7,f\n";
    char text[8];
    for (unsigned row = first / 8 * 8; row <= last; row += 8) {
        std::snprintf(text, sizeof text, "%02x: ", row);
        out += text;
        for (unsigned i = row; i < row + 8; ++i) {
            if (i < first || i > last) {
                out += "     ";
            } else if (!cells[i].read()) {
                out += "XXXX ";
            } else {
                std::snprintf(text, sizeof text, "%04x ", cells[i].value);
                out += text;
            }
        }
        out += "\n";
    }
    return out;
}

std::vector<FailedRun> FailedRuns(const Cells& cells, unsigned first, unsigned last) {
    std::vector<FailedRun> runs;
    for (unsigned i = first; i <= last; ++i) {
        const ReadFailure f = cells[i].failure;
        if (f == ReadFailure::None) {
            continue;
        }
        if (!runs.empty() && runs.back().last + 1 == i && runs.back().failure == f) {
            runs.back().last = i;
        } else {
            runs.push_back({i, i, f});
        }
    }
    return runs;
}

std::string FailedRunsText(const std::vector<FailedRun>& runs, const std::string& indent) {
    std::string out;
    for (const FailedRun& r : runs) {
        out += indent + Hex(r.first, 2);
        if (r.last != r.first) {
            out += '-';
            out += Hex(r.last, 2);
        }
        out += ": " + ReadFailureText(r.failure) + "\n";
    }
    return out;
}

Json FailedRunsJson(const std::vector<FailedRun>& runs) {
    Json out = Json::array();
    for (const FailedRun& r : runs) {
        out.push_back(
            {{"first", r.first}, {"last", r.last}, {"reason", ReadFailureText(r.failure)}});
    }
    return out;
}

}  // namespace tool
