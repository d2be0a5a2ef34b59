// The structures a fuzz input decodes into, each described once for both directions of the
// stream (stream.h).  What Reader yields always obeys the rules of a machine file
// (docs/machine-files.md): sizes are powers of two in range, bases aligned, positions,
// addresses and names unique, so every input can be written out as a machine file
// (machine_json.h) and replayed through the velmar3 command.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz/stream.h"
#include "sim/config.h"

namespace fuzz {

constexpr size_t kMaxPciFunctions = 40;
constexpr size_t kMaxEisaSlots = 4;
constexpr size_t kMaxDevices = 41;  // every driver instance and a named device
constexpr size_t kMaxDosNames = 3;
constexpr size_t kMaxPhys = 4;
constexpr size_t kMaxConfigBytes = 12;
constexpr size_t kMaxShortTransfers = 4;
constexpr uint32_t kMaxVisibleBus = 63;  // the scan covers 0-31; the rest must stay unseen

// Vendor and device IDs the library looks for: the family's seven models and the bridge in
// front of the bridged one.
constexpr std::pair<uint16_t, uint16_t> kKnownIds[] = {
    {0x1E5A, 0xB110}, {0x1E5A, 0xB120}, {0x1E5A, 0xC210}, {0x1E5A, 0xC220},
    {0x1E5A, 0xC230}, {0x1E5A, 0xC240}, {0x1E5A, 0xC250}, {0x1014, 0x0022},
};
// PHY identifiers the classification lists (their low four bits are a revision).
constexpr uint32_t kKnownPhyIds[] = {0x40005010, 0x40005020, 0x20005C00};

// Rounds down, and 0 gives 0 just as 1 does. For powers of two it is exact: 256 gives 8 and
// 0x80000000 gives 31.
inline unsigned Log2(uint32_t v) {
    unsigned n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

inline std::string Lower(std::string s) {
    for (char& c : s) {
        // The cast to unsigned char matters for bytes of 0x80 and above: std::tolower is undefined
        // for negative values other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// A list of at most `most` elements; Reader drops the elements `keep` refuses (a position
// or name already taken).
template <class IO, typename T, typename Code, typename Keep>
void List(IO& io, std::vector<T>& items, size_t most, Code code, Keep keep) {
    // Writing starts from the real size; reading replaces it with the count in the stream. A
    // refused element has already consumed its input, so the next one decodes in step, and the
    // list may end shorter than count.
    size_t count = items.size();
    io.Count(count, most);
    if constexpr (IO::kReading) {
        items.clear();
        for (size_t i = 0; i < count; ++i) {
            T item{};
            code(io, item);
            // keep sees the elements accepted so far, so of two that clash the earlier one stays.
            if (keep(items, item)) {
                items.push_back(std::move(item));
            }
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            code(io, items[i]);
        }
    }
}

template <class IO>
void Code(IO& io, sim::BarConfig& bar) {
    io.Flag(bar.io);
    io.Flag(bar.readOnly);
    // The size travels as its exponent, so a decoded size is a power of two by construction.
    unsigned log = Log2(bar.size);
    if (bar.io) {
        io.Number(log, 2, 8);  // 4 to 256
        io.Flag(bar.decode16);
        io.Flag(bar.sizeMaskBit0Clear);
    } else {
        io.Number(log, 4, 31);  // 16 to 0x80000000
        // A memory register has neither flag in the stream. decode16 must be false before the
        // masking below, or a memory base would be cut to 16 bits.
        if constexpr (IO::kReading) {
            bar.decode16 = false;
            bar.sizeMaskBit0Clear = false;
        }
    }
    io.Number(bar.base, 0, 0xFFFFFFFF);
    if constexpr (IO::kReading) {
        // With log 4 the size is 16 and a base of 0x1234567B becomes 0x12345670; decode16 then
        // cuts it to 0x5670. Dropping high bits keeps the alignment, as an I/O size is at most
        // 256.
        bar.size = 1u << log;
        bar.base &= ~(bar.size - 1);
        if (bar.decode16) {
            bar.base &= 0xFFFF;
        }
    }
}

template <class IO>
void Code(IO& io, sim::PhyConfig& phy) {
    io.Number(phy.address, 0, 31);
    unsigned known = 3;
    for (unsigned i = 0; i < 3; ++i) {
        if ((phy.id & ~0xFu) == kKnownPhyIds[i]) {
            known = i;
        }
    }
    io.Number(known, 0, 3);
    if (known < 3) {
        unsigned revision = phy.id & 0xF;
        io.Number(revision, 0, 15);
        if constexpr (IO::kReading) {
            phy.id = kKnownPhyIds[known] | revision;
        }
    } else {
        io.Number(phy.id, 0, 0xFFFFFFFF);
    }
    io.Number(phy.status, 0, 0xFFFF);
    io.Number(phy.control, 0, 0xFFFF);
    io.Number(phy.silentAfterReads, 0, 0xFFFF);
    io.Flag(phy.noTurnaround);
    io.Number(phy.resetFrames, 0, 255);
    io.Flag(phy.broadcast);
    io.Number(phy.advertise, 0, 0xFFFF);
    io.Number(phy.linkPartner, 0, 0xFFFF);
    for (uint16_t event : {sim::kLatchedLinkLoss, sim::kLatchedJabber, sim::kLatchedRemoteFault}) {
        bool latched = (phy.latched & event) != 0;
        io.Flag(latched);
        if constexpr (IO::kReading) {
            phy.latched =
                static_cast<uint16_t>(latched ? phy.latched | event : phy.latched & ~event);
        }
    }
    io.Number(phy.silentCyclesAfterRelease, 0, 0xFFFF);
}

template <class IO>
void Code(IO& io, sim::AdapterConfig& adapter) {
    io.Number(adapter.revision, 0, 255);
    bool eeprom = adapter.eeprom.has_value();
    io.Flag(eeprom);
    if (eeprom) {
        if constexpr (IO::kReading) {
            adapter.eeprom.emplace();
        }
        io.Bytes(adapter.eeprom->data(), adapter.eeprom->size());
    } else if constexpr (IO::kReading) {
        adapter.eeprom.reset();
    }
    List(
        io, adapter.phys, kMaxPhys, [](IO& in, sim::PhyConfig& p) { Code(in, p); },
        [](const std::vector<sim::PhyConfig>& taken, const sim::PhyConfig& p) {
            return std::none_of(taken.begin(), taken.end(),
                                [&](const sim::PhyConfig& q) { return q.address == p.address; });
        });
    bool idleLow = !adapter.mgmtDataIdle;
    io.Flag(idleLow);
    adapter.mgmtDataIdle = !idleLow;
    io.Number(adapter.eepromSilentAfter, 0, 0xFFFF);
    io.Number(adapter.eepromOutputDelay, 0, sim::kMaxEepromOutputDelay);
}

template <class IO>
void Code(IO& io, sim::PciFunctionConfig& fn) {
    io.Number(fn.bus, 0, kMaxVisibleBus);
    io.Number(fn.device, 0, 31);
    io.Number(fn.function, 0, 7);
    // 0 to 7 pick a pair from kKnownIds; any value from 8 to 255 means that both IDs follow in
    // full. Writing uses 255 for that.
    unsigned known = 255;
    for (unsigned i = 0; i < std::size(kKnownIds); ++i) {
        if (kKnownIds[i] == std::pair(fn.vendorId, fn.deviceId)) {
            known = i;
        }
    }
    io.Number(known, 0, 255);
    if (known < std::size(kKnownIds)) {
        if constexpr (IO::kReading) {
            fn.vendorId = kKnownIds[known].first;
            fn.deviceId = kKnownIds[known].second;
        }
    } else {
        io.Number(fn.vendorId, 0, 0xFFFF);
        io.Number(fn.deviceId, 0, 0xFFFF);
    }
    io.Number(fn.command, 0, 0xFFFF);
    io.Number(fn.headerType, 0, 1);
    io.Number(fn.interruptLine, 0, 255);
    io.Number(fn.secondaryBus, 0, 255);
    // The number is in the stream for either header type, which keeps the layout the same, but its
    // value is kept for type 1 alone.
    if constexpr (IO::kReading) {
        if (fn.headerType != 1) {
            fn.secondaryBus = 0;
        }
    }
    // Absent registers stay in the list as empty entries, so those after them keep their
    // positions. headerType must be decoded before this point because the keep test reads it: type
    // 1 takes two entries, type 0 six, and any further ones are decoded and dropped.
    List(
        io, fn.bars, 6,
        [](IO& in, std::optional<sim::BarConfig>& bar) {
            bool present = bar.has_value();
            in.Flag(present);
            if constexpr (IO::kReading) {
                bar.reset();
                if (present) {
                    bar.emplace();
                }
            }
            if (present) {
                Code(in, *bar);
            }
        },
        [&](const std::vector<std::optional<sim::BarConfig>>& taken,
            const std::optional<sim::BarConfig>&) {
            return taken.size() < (fn.headerType == 1 ? 2u : 6u);
        });
    // Pairs are told apart by their first number alone: a later pair repeating it is dropped even
    // when the second number differs.
    List(
        io, fn.config, kMaxConfigBytes,
        [](IO& in, std::pair<uint8_t, uint8_t>& raw) {
            in.Number(raw.first, 0, 255);
            in.Number(raw.second, 0, 255);
        },
        [](const std::vector<std::pair<uint8_t, uint8_t>>& taken,
           const std::pair<uint8_t, uint8_t>& raw) {
            return std::none_of(taken.begin(), taken.end(),
                                [&](const auto& r) { return r.first == raw.first; });
        });
    bool adapter = fn.adapter.has_value();
    io.Flag(adapter);
    if (adapter) {
        if constexpr (IO::kReading) {
            fn.adapter.emplace();
        }
        Code(io, *fn.adapter);
    } else if constexpr (IO::kReading) {
        fn.adapter.reset();
    }
}

template <class IO>
void Code(IO& io, sim::EisaSlotConfig& slot) {
    io.Number(slot.bus, 0, 3);
    io.Number(slot.slot, 0, 15);
    Code(io, slot.adapter);
}

// Driver instance n is "\Device\KelVM3<n>".
inline unsigned InstanceNumber(const std::string& name) {
    // The match is exact, case included, and to_string writes no leading zero, so "KelVM307" is no
    // instance. The result 0 tells the caller to send the name as text.
    for (unsigned n = 1; n <= 40; ++n) {
        if (name == "KelVM3" + std::to_string(n)) {
            return n;
        }
    }
    return 0;
}

template <class IO>
void Code(IO& io, sim::DeviceConfig& dev) {
    // A text that happens to spell an instance name, such as "KelVM37", is written back as
    // instance 7 and yields the same name.
    unsigned instance = InstanceNumber(dev.name);
    io.Number(instance, 0, 40);
    if (instance == 0) {
        io.Text(dev.name, 24);
    }
    if constexpr (IO::kReading) {
        if (instance != 0) {
            dev.name = "KelVM3" + std::to_string(instance);
        } else if (dev.name.empty()) {
            dev.name = "Named";
        }
    }
    // Codes one reply: the block, then how many bytes of it come back. The two are independent, so
    // a length may be present without a block. The length runs from 0 to size inclusive, so a
    // reply with a given length can still be a full one.
    auto answer = [&](auto& block, std::optional<uint32_t>& bytes, uint32_t size) {
        bool present = block.has_value();
        io.Flag(present);
        if (present) {
            if constexpr (IO::kReading) {
                block.emplace();
            }
            io.Bytes(block->data(), block->size());
        } else if constexpr (IO::kReading) {
            block.reset();
        }
        bool shortReply = bytes.has_value();
        io.Flag(shortReply);
        if (shortReply) {
            uint32_t n = bytes.value_or(size);
            io.Number(n, 0, size);
            bytes = n;
        } else if constexpr (IO::kReading) {
            bytes.reset();
        }
    };
    answer(dev.pairRecord, dev.pairRecordBytes, 92);
    answer(dev.phyPair, dev.phyPairBytes, 28);
}

// Both directions walk these fields in the same sequence, so moving or inserting one changes what
// existing inputs decode to.
template <class IO>
void Code(IO& io, sim::MachineConfig& m) {
    unsigned detection = static_cast<unsigned>(m.detectionDevice);
    io.Number(detection, 0, 2);
    m.detectionDevice = static_cast<sim::DetectionDevice>(detection);
    io.Flag(m.dosDefineFails);
    io.Number(m.configFailAt, 0, 0xFFFF);
    List(
        io, m.configShort, kMaxShortTransfers,
        [](IO& in, sim::ShortTransfer& t) {
            // Request numbers start at 1, and a later entry for a request already listed is
            // dropped.
            in.Number(t.request, 1, 0xFFFF);
            in.Number(t.length, 0, 256);
        },
        [](const std::vector<sim::ShortTransfer>& taken, const sim::ShortTransfer& t) {
            return std::none_of(taken.begin(), taken.end(),
                                [&](const auto& u) { return u.request == t.request; });
        });
    // Two entries clash when bus, device and function all match, so several functions of one
    // device can stay.
    List(
        io, m.pci, kMaxPciFunctions, [](IO& in, sim::PciFunctionConfig& f) { Code(in, f); },
        [](const std::vector<sim::PciFunctionConfig>& taken, const sim::PciFunctionConfig& f) {
            return std::none_of(taken.begin(), taken.end(), [&](const auto& g) {
                return g.bus == f.bus && g.device == f.device && g.function == f.function;
            });
        });
    List(
        io, m.eisa, kMaxEisaSlots, [](IO& in, sim::EisaSlotConfig& s) { Code(in, s); },
        [](const std::vector<sim::EisaSlotConfig>& taken, const sim::EisaSlotConfig& s) {
            return std::none_of(taken.begin(), taken.end(),
                                [&](const auto& t) { return t.bus == s.bus && t.slot == s.slot; });
        });
    // Names are compared without regard to case: after "Named", a device "NAMED" is dropped. The
    // test sees the final name, with an empty text already replaced, so two devices with empty
    // names clash as well.
    List(
        io, m.devices, kMaxDevices, [](IO& in, sim::DeviceConfig& d) { Code(in, d); },
        [](const std::vector<sim::DeviceConfig>& taken, const sim::DeviceConfig& d) {
            return std::none_of(taken.begin(), taken.end(),
                                [&](const auto& e) { return Lower(e.name) == Lower(d.name); });
        });
    List(
        io, m.dosNames, kMaxDosNames,
        [](IO& in, sim::DosNameConfig& n) {
            in.Text(n.name, 16);
            in.Text(n.target, 32);
            if constexpr (IO::kReading) {
                if (n.name.empty()) {
                    n.name = "Tmp_VM3_DosName";
                }
            }
        },
        [](const std::vector<sim::DosNameConfig>&, const sim::DosNameConfig&) { return true; });
}

}  // namespace fuzz
