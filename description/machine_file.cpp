#include "description/machine_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "bus/pci_registers.h"
#include "description/eeprom_image.h"
#include "description/json_input.h"

namespace description {

// What a machine file describes: the device models' configuration (sim/config.h).
using namespace sim;

namespace {

using input::HexNumber;
using input::Node;

template <typename T>
T Get(const Node& obj, const char* key, uint64_t min, uint64_t max, T fallback) {
    return obj.Has(key) ? static_cast<T>(obj[key].Number(min, max)) : fallback;
}

bool IsPowerOfTwo(uint64_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

BarConfig ReadBar(const Node& bar) {
    bar.ExpectObject({"io", "memory", "size", "read_only", "decode_16", "size_mask_bit0_clear"});
    BarConfig out;
    if (bar.Has("io") == bar.Has("memory")) {
        bar.Fail("a base address register is either {\"io\": BASE} or {\"memory\": BASE}");
    }
    out.io = bar.Has("io");
    Node base = bar[out.io ? "io" : "memory"];
    out.base = static_cast<uint32_t>(base.Number(0, 0xFFFFFFFF));
    Node size = bar["size"];
    uint64_t min = out.io ? 4 : 16, max = out.io ? 256 : 0x80000000;
    out.size = static_cast<uint32_t>(size.Number(min, max));
    if (!IsPowerOfTwo(out.size)) {
        size.Fail(HexNumber(out.size) + " is not a power of two");
    }
    if (out.base % out.size != 0) {
        base.Fail("base " + HexNumber(out.base) + " is not a multiple of the size " +
                  HexNumber(out.size));
    }
    out.readOnly = bar.Has("read_only") && bar["read_only"].Bool();
    for (const char* key : {"decode_16", "size_mask_bit0_clear"}) {
        if (bar.Has(key) && !out.io) {
            bar[key].Fail(std::string("only an I/O register has \"") + key + "\"");
        }
    }
    out.decode16 = bar.Has("decode_16") && bar["decode_16"].Bool();
    if (out.decode16 && uint64_t{out.base} + out.size > 0x10000) {
        base.Fail("a 16-bit decoder's range must end at 0x10000 or below");
    }
    out.sizeMaskBit0Clear = bar.Has("size_mask_bit0_clear") && bar["size_mask_bit0_clear"].Bool();
    return out;
}

// The events a PHY's status latches hold as it leaves a reset, by name.
uint16_t ReadLatched(const Node& list) {
    constexpr struct {
        const char* name;
        uint16_t bit;
    } kEvents[] = {{"link_loss", kLatchedLinkLoss},
                   {"jabber", kLatchedJabber},
                   {"remote_fault", kLatchedRemoteFault}};
    uint16_t latched = 0;
    for (const Node& event : list.Elements()) {
        const std::string& name = event.String();
        uint16_t bit = 0;
        for (const auto& e : kEvents) {
            bit = name == e.name ? e.bit : bit;
        }
        if (bit == 0) {
            event.Fail("\"" + name + "\" is no latched event (link_loss, jabber, remote_fault)");
        }
        if ((latched & bit) != 0) {
            event.Fail("\"" + name + "\" is given twice");
        }
        latched |= bit;
    }
    return latched;
}

PhyConfig ReadPhy(const Node& phy) {
    phy.ExpectObject({"address", "id", "status", "control", "advertise", "link_partner", "latched",
                      "silent_after_reads", "no_turnaround", "reset_frames", "broadcast",
                      "silent_cycles_after_release"});
    PhyConfig out;
    out.address = static_cast<uint8_t>(phy["address"].Number(0, 31));
    out.id = static_cast<uint32_t>(phy["id"].Number(0, 0xFFFFFFFF));
    out.status = static_cast<uint16_t>(phy["status"].Number(0, 0xFFFF));
    out.control = Get<uint16_t>(phy, "control", 0, 0xFFFF, 0);
    out.advertise = Get<uint16_t>(phy, "advertise", 0, 0xFFFF, 0);
    out.linkPartner = Get<uint16_t>(phy, "link_partner", 0, 0xFFFF, 0);
    out.latched = phy.Has("latched") ? ReadLatched(phy["latched"]) : 0;
    out.silentAfterReads = Get<uint32_t>(phy, "silent_after_reads", 0, 0xFFFFFFFF, 0);
    out.noTurnaround = phy.Has("no_turnaround") && phy["no_turnaround"].Bool();
    out.resetFrames = Get<uint32_t>(phy, "reset_frames", 0, 0xFFFFFFFF, kDefaultResetFrames);
    out.broadcast = phy.Has("broadcast") && phy["broadcast"].Bool();
    out.silentCyclesAfterRelease =
        Get<uint32_t>(phy, "silent_cycles_after_release", 0, 0xFFFFFFFF, 0);
    return out;
}

AdapterConfig ReadAdapter(const Node& adapter) {
    adapter.ExpectObject({"revision", "eeprom", "phys", "mgmt_data_idle", "eeprom_silent_after",
                          "eeprom_output_delay"});
    AdapterConfig out;
    out.revision = Get<uint8_t>(adapter, "revision", 0, 255, 0);
    if (adapter.Has("eeprom") && !adapter["eeprom"].IsNull()) {
        out.eeprom = eeprom::FromDescription(adapter["eeprom"]);
    }
    if (adapter.Has("phys")) {
        std::map<uint8_t, std::string> taken;
        for (const Node& p : adapter["phys"].Elements()) {
            PhyConfig phy = ReadPhy(p);
            auto [at, fresh] = taken.emplace(phy.address, p.path());
            if (!fresh) {
                p["address"].Fail("PHY address " + std::to_string(phy.address) +
                                  " is already taken by " + at->second);
            }
            out.phys.push_back(phy);
        }
    }
    if (adapter.Has("mgmt_data_idle")) {
        Node idle = adapter["mgmt_data_idle"];
        out.mgmtDataIdle = idle.json().is_boolean() ? idle.Bool() : idle.Number(0, 1) == 1;
    }
    out.eepromSilentAfter = Get<uint32_t>(adapter, "eeprom_silent_after", 0, 0xFFFFFFFF, 0);
    out.eepromOutputDelay = Get<uint32_t>(adapter, "eeprom_output_delay", 0, kMaxEepromOutputDelay,
                                          kDefaultEepromOutputDelay);
    return out;
}

// A bridge's I/O window: {"base": N, "limit": N} in whole 4 KiB blocks, or "closed".
IoWindowConfig ReadIoWindow(const Node& window, bool io32) {
    const uint32_t top = io32 ? 0xFFFFFFFF : 0xFFFF;
    if (window.IsString()) {
        if (window.String() != "closed") {
            window.Fail("expected {\"base\": N, \"limit\": N} or \"closed\", got \"" +
                        window.String() + "\"");
        }
        return {io32 ? 0xFFFFF000 : 0xF000, 0x0FFF};
    }
    window.ExpectObject({"base", "limit"});
    IoWindowConfig out;
    Node base = window["base"], limit = window["limit"];
    out.base = static_cast<uint32_t>(base.Number(0, top));
    out.limit = static_cast<uint32_t>(limit.Number(0, top));
    if (out.base % 0x1000 != 0) {
        base.Fail(HexNumber(out.base) + " does not start a 4 KiB block");
    }
    if (out.limit % 0x1000 != 0xFFF) {
        limit.Fail(HexNumber(out.limit) + " does not end a 4 KiB block (0x...FFF)");
    }
    return out;
}

// Bus numbers, I/O window and I/O addressing of a type 1 header.
void ReadBridge(const Node& fn, PciFunctionConfig& out) {
    const std::pair<const char*, const char*> keys[] = {{"secondary_bus", "a secondary bus"},
                                                        {"primary_bus", "a primary bus"},
                                                        {"subordinate_bus", "a subordinate bus"},
                                                        {"io_window", "an I/O window"},
                                                        {"io_addressing", "I/O addressing"}};
    for (const auto& [key, what] : keys) {
        if (fn.Has(key) && out.headerType != bus::kPciLayoutBridge) {
            fn[key].Fail(std::string("only a header of type 1 (a bridge) has ") + what);
        }
    }
    if (fn.Has("secondary_bus")) {
        out.secondaryBus = static_cast<uint8_t>(fn["secondary_bus"].Number(0, 255));
    }
    if (fn.Has("primary_bus")) {
        out.primaryBus = static_cast<uint8_t>(fn["primary_bus"].Number(0, 255));
    }
    if (fn.Has("subordinate_bus")) {
        out.subordinateBus = static_cast<uint8_t>(fn["subordinate_bus"].Number(0, 255));
    }
    if (fn.Has("io_addressing")) {
        Node addressing = fn["io_addressing"];
        const uint64_t bits = addressing.Number(16, 32);
        if (bits != 16 && bits != 32) {
            addressing.Fail("expected 16 or 32, got " + std::to_string(bits));
        }
        out.io32 = bits == 32;
    }
    if (fn.Has("io_window")) {
        Node window = fn["io_window"];
        // A window that reaches above 0xFFFF has 32-bit addressing unless the file says not.
        bool above = false;
        for (const char* end : {"base", "limit"}) {
            if (window.IsObject() && window.Has(end)) {
                Node at = window[end];
                above = above || at.Number(0, 0xFFFFFFFF) > 0xFFFF;
                if (above && out.io32 == false) {
                    at.Fail(
                        "a 16-bit I/O window lies below 0x10000 (\"io_addressing\": 32 "
                        "reaches above)");
                }
            }
        }
        out.io32 = out.io32.value_or(above);
        out.ioWindow = ReadIoWindow(window, *out.io32);
    }
}

PciFunctionConfig ReadFunction(const Node& fn) {
    fn.ExpectObject({"bus", "device", "function", "vendor_id", "device_id", "command",
                     "header_type", "interrupt_line", "secondary_bus", "primary_bus",
                     "subordinate_bus", "io_window", "io_addressing", "bars", "config", "adapter"});
    PciFunctionConfig out;
    out.bus = static_cast<uint8_t>(fn["bus"].Number(0, 255));
    out.device = static_cast<uint8_t>(fn["device"].Number(0, 31));
    out.function = static_cast<uint8_t>(fn["function"].Number(0, 7));
    out.vendorId = static_cast<uint16_t>(fn["vendor_id"].Number(0, 0xFFFF));
    out.deviceId = static_cast<uint16_t>(fn["device_id"].Number(0, 0xFFFF));
    out.command = Get<uint16_t>(fn, "command", 0, 0xFFFF, 0x0001);
    out.headerType = Get<uint8_t>(fn, "header_type", bus::kPciLayoutGeneral, bus::kPciLayoutBridge,
                                  bus::kPciLayoutGeneral);
    out.interruptLine = Get<uint8_t>(fn, "interrupt_line", 0, 255, 0);
    ReadBridge(fn, out);
    if (fn.Has("bars")) {
        std::vector<Node> bars = fn["bars"].Elements();
        size_t most =
            out.headerType == bus::kPciLayoutBridge ? bus::kPciBridgeBarCount : bus::kPciBarCount;
        if (bars.size() > most) {
            bars[most].Fail("a header of type " + std::to_string(out.headerType) + " has " +
                            std::to_string(most) + " base address registers");
        }
        for (const Node& bar : bars) {
            out.bars.push_back(bar.IsNull() ? std::nullopt : std::optional(ReadBar(bar)));
        }
    }
    if (fn.Has("config")) {
        if (!fn["config"].IsObject()) {
            fn["config"].Fail("expected an object of \"OFFSET\": BYTE");
        }
        const input::Json& raw = fn["config"].json();
        std::map<uint64_t, std::string> seen;
        for (const auto& item : raw.items()) {
            Node key(item.value(), fn["config"].path() + "/" + item.key());
            uint64_t offset = 0;
            if (!input::ParseCNumber(item.key(), offset) || offset > 255) {
                key.Fail("\"" + item.key() + "\" is not a configuration offset (0 to 255)");
            }
            auto [at, fresh] = seen.emplace(offset, item.key());
            if (!fresh) {
                key.Fail("offset " + HexNumber(offset) + " is already given as \"" + at->second +
                         "\"");
            }
            out.config.emplace_back(static_cast<uint8_t>(offset),
                                    static_cast<uint8_t>(key.Number(0, 255)));
        }
        // The object's keys come sorted as text ("0x1f" before "0xC"), so the order would
        // follow the spelling: in offset order, every spelling loads as the same machine.
        std::sort(out.config.begin(), out.config.end());
    }
    if (fn.Has("adapter")) {
        out.adapter = ReadAdapter(fn["adapter"]);
    }
    return out;
}

void PutLe32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void Put32(const Node& obj, const char* key, uint8_t* at) {
    PutLe32(at, Get<uint32_t>(obj, key, 0, 0xFFFFFFFF, 0));
}

void PutValue(const Node& obj, const char* key, uint8_t* at) {
    if (obj.Has(key)) {
        std::vector<uint8_t> v = obj[key].Hex(6, 6);
        std::memcpy(at, v.data(), 6);
    }
}

void ReadEntry(const Node& entry, uint8_t* at) {
    entry.ExpectObject({"bus_type", "bus", "pci_slot", "eisa_slot", "io_base", "phy"});
    Put32(entry, "bus_type", at + 0);
    Put32(entry, "bus", at + 4);
    Put32(entry, "pci_slot", at + 8);
    Put32(entry, "eisa_slot", at + 12);
    Put32(entry, "io_base", at + 20);
    Put32(entry, "phy", at + 32);
}

template <size_t N>
std::optional<std::array<uint8_t, N>> ReadAnswer(const Node& answer, bool record) {
    if (answer.IsString()) {
        if (answer.String() != "refuse") {
            answer.Fail("expected \"refuse\" or an object, got \"" + answer.String() + "\"");
        }
        return std::nullopt;
    }
    std::array<uint8_t, N> out{};
    if (answer.Has("hex")) {
        answer.ExpectObject({"hex"});
        std::vector<uint8_t> bytes = answer["hex"].Hex(N, N);
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return out;
    }
    if (record) {
        answer.ExpectObject({"p", "b", "p_revision", "b_revision", "p_value", "b_value"});
        if (answer.Has("p")) {
            ReadEntry(answer["p"], out.data());
        }
        if (answer.Has("b")) {
            ReadEntry(answer["b"], out.data() + 36);
        }
        Put32(answer, "p_revision", out.data() + 72);
        Put32(answer, "b_revision", out.data() + 76);
        PutValue(answer, "p_value", out.data() + 80);
        PutValue(answer, "b_value", out.data() + 86);
    } else {
        answer.ExpectObject({"primary_phy", "backup_phy", "primary_revision", "backup_revision",
                             "primary_value", "backup_value"});
        Put32(answer, "primary_phy", out.data() + 0);
        Put32(answer, "backup_phy", out.data() + 4);
        Put32(answer, "primary_revision", out.data() + 8);
        Put32(answer, "backup_revision", out.data() + 12);
        PutValue(answer, "primary_value", out.data() + 16);
        PutValue(answer, "backup_value", out.data() + 22);
    }
    return out;
}

std::string Lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

DeviceConfig ReadDevice(const Node& dev) {
    dev.ExpectObject({"name", "pair_record", "phy_pair", "pair_record_bytes", "phy_pair_bytes"});
    DeviceConfig out;
    out.name = dev["name"].String();
    if (out.name.empty()) {
        dev["name"].Fail("a device name cannot be empty");
    }
    if (dev.Has("pair_record")) {
        out.pairRecord = ReadAnswer<92>(dev["pair_record"], true);
    }
    if (dev.Has("phy_pair")) {
        out.phyPair = ReadAnswer<28>(dev["phy_pair"], false);
    }
    if (dev.Has("pair_record_bytes")) {
        out.pairRecordBytes = static_cast<uint32_t>(dev["pair_record_bytes"].Number(0, 92));
    }
    if (dev.Has("phy_pair_bytes")) {
        out.phyPairBytes = static_cast<uint32_t>(dev["phy_pair_bytes"].Number(0, 28));
    }
    return out;
}

std::vector<ShortTransfer> ReadShortTransfers(const Node& list) {
    std::vector<ShortTransfer> out;
    std::map<uint64_t, std::string> taken;
    for (const Node& cut : list.Elements()) {
        cut.ExpectObject({"request", "length"});
        ShortTransfer t;
        t.request = cut["request"].Number(1, UINT64_MAX);
        t.length = static_cast<uint32_t>(cut["length"].Number(0, 256));
        auto [at, fresh] = taken.emplace(t.request, cut.path());
        if (!fresh) {
            cut["request"].Fail("request " + std::to_string(t.request) +
                                " is already cut short by " + at->second);
        }
        out.push_back(t);
    }
    return out;
}

MachineConfig ReadMachine(const Node& root) {
    root.ExpectObject(
        {"detection_device", "pci", "eisa", "devices", "dos_names", "dos_define", "faults"});
    MachineConfig out;
    if (root.Has("detection_device")) {
        Node d = root["detection_device"];
        const std::string& v = d.String();
        if (v == "present") {
            out.detectionDevice = DetectionDevice::Present;
        } else if (v == "missing") {
            out.detectionDevice = DetectionDevice::Missing;
        } else if (v == "refuses") {
            out.detectionDevice = DetectionDevice::Refuses;
        } else {
            d.Fail("expected \"present\", \"missing\" or \"refuses\", got \"" + v + "\"");
        }
    }
    if (root.Has("pci")) {
        std::map<uint32_t, std::string> taken;
        for (const Node& f : root["pci"].Elements()) {
            PciFunctionConfig fn = ReadFunction(f);
            uint32_t where = fn.bus << 8 | fn.device << 3 | fn.function;
            auto [at, fresh] = taken.emplace(where, f.path());
            if (!fresh) {
                f.Fail("bus " + std::to_string(fn.bus) + ", device " + std::to_string(fn.device) +
                       ", function " + std::to_string(fn.function) + " is already taken by " +
                       at->second);
            }
            out.pci.push_back(std::move(fn));
        }
    }
    if (root.Has("eisa")) {
        std::map<uint32_t, std::string> taken;
        for (const Node& e : root["eisa"].Elements()) {
            e.ExpectObject({"bus", "slot", "adapter"});
            EisaSlotConfig slot;
            slot.bus = static_cast<uint8_t>(e["bus"].Number(0, 255));
            slot.slot = static_cast<uint8_t>(e["slot"].Number(0, 15));
            auto [at, fresh] = taken.emplace(slot.bus << 8 | slot.slot, e.path());
            if (!fresh) {
                e.Fail("EISA slot " + std::to_string(slot.slot) + " on bus " +
                       std::to_string(slot.bus) + " is already taken by " + at->second);
            }
            slot.adapter = ReadAdapter(e["adapter"]);
            out.eisa.push_back(std::move(slot));
        }
    }
    if (root.Has("devices")) {
        std::map<std::string, std::string> taken;
        for (const Node& d : root["devices"].Elements()) {
            DeviceConfig dev = ReadDevice(d);
            auto [at, fresh] = taken.emplace(Lower(dev.name), d.path());
            if (!fresh) {
                d["name"].Fail("the device name \"" + dev.name + "\" is already taken by " +
                               at->second + " (names are case-insensitive)");
            }
            out.devices.push_back(std::move(dev));
        }
    }
    if (root.Has("dos_names")) {
        for (const Node& n : root["dos_names"].Elements()) {
            n.ExpectObject({"name", "target"});
            DosNameConfig name{n["name"].String(), n["target"].String()};
            if (name.name.empty()) {
                n["name"].Fail("a DOS name cannot be empty");
            }
            out.dosNames.push_back(name);
        }
    }
    if (root.Has("dos_define")) {
        Node d = root["dos_define"];
        const std::string& v = d.String();
        if (v != "works" && v != "fails") {
            d.Fail("expected \"works\" or \"fails\", got \"" + v + "\"");
        }
        out.dosDefineFails = v == "fails";
    }
    if (root.Has("faults")) {
        Node faults = root["faults"];
        faults.ExpectObject(
            {"config_fail_at", "config_short", "port_read_fail_at", "dos_define_fail_at"});
        out.configFailAt = Get<uint64_t>(faults, "config_fail_at", 0, UINT64_MAX, 0);
        if (faults.Has("config_short")) {
            out.configShort = ReadShortTransfers(faults["config_short"]);
        }
        out.portReadFailAt = Get<uint64_t>(faults, "port_read_fail_at", 0, UINT64_MAX, 0);
        out.dosDefineFailAt = Get<uint64_t>(faults, "dos_define_fail_at", 0, UINT64_MAX, 0);
    }
    return out;
}

}  // namespace

bool ParseMachine(const std::string& text, const std::string& name, MachineConfig& config,
                  std::string& error) {
    try {
        input::Json doc = input::Parse(text);
        config = ReadMachine(Node(doc, ""));
        return true;
    } catch (const input::PathError& e) {
        error = name + ": " + (e.path().empty() ? "" : e.path() + ": ") + e.what();
        return false;
    }
}

bool LoadMachineFile(const std::string& path, MachineConfig& config, std::string& error) {
    std::string text;
    return input::ReadTextFile(path, text, error) && ParseMachine(text, path, config, error);
}

}  // namespace description
