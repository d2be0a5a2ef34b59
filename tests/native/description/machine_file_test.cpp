// Machine files: what a good file becomes, and the one-line message for each broken one.
#include "description/machine_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "description/eeprom_image.h"

namespace {

std::string ErrorOf(const std::string& text) {
    sim::MachineConfig config;
    std::string error;
    if (description::ParseMachine(text, "m.json", config, error)) {
        return "(loaded)";
    }
    return error;
}

// A PCI function with its required keys, and more keys after them.
std::string Fn(const std::string& more = "") {
    return R"({"bus": 0, "device": 1, "function": 0, "vendor_id": 1, "device_id": 2)" +
           (more.empty() ? "" : ", " + more) + "}";
}
std::string OnePci(const std::string& more) {
    return R"({"pci": [)" + Fn(more) + "]}";
}
std::string Eisa(const std::string& adapter) {
    return R"({"eisa": [{"bus": 0, "slot": 2, "adapter": )" + adapter + "}]}";
}
std::string Device(const std::string& more) {
    return R"({"devices": [{"name": "KelVM31", )" + more + "}]}";
}

TEST(MachineFile, BrokenFilesGiveOneLineEach) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"",
         "m.json: not JSON: line 1, column 1: syntax error while parsing value - unexpected "
         "end of input; expected '[', '{', or a literal"},
        {"{\"pci\": [}\n",
         "m.json: not JSON: line 1, column 10: syntax error while parsing "
         "value - unexpected '}'; expected '[', '{', or a literal"},
        {"[]", "m.json: /: expected an object, got an array"},
        {R"({"pci": {}})", "m.json: /pci: expected an array, got an object"},
        {R"({"pcii": []})", "m.json: /pcii: unknown key \"pcii\""},
        {R"({"pci": [], "pci": []})", "m.json: /pci: the key \"pci\" is given twice"},
        {R"({"pci": [{}, {"bus": 0, "bus": 1}]})",
         "m.json: /pci/1/bus: the key \"bus\" is given twice"},
        {R"({"pci": [{"bus": 0, "device": 1}]})",
         "m.json: /pci/0: the key \"function\" is missing"},
        {R"({"pci": [{"bus": 0, "device": 32, "function": 0, "vendor_id": 1, "device_id": 2}]})",
         "m.json: /pci/0/device: 32 is out of range (0 to 31)"},
        {R"({"pci": [{"bus": -1}]})", "m.json: /pci/0/bus: -1 is out of range (0 to 255)"},
        {R"({"pci": [{"bus": "0x1G"}]})", "m.json: /pci/0/bus: \"0x1G\" is not a number"},
        {R"({"pci": [{"bus": "08"}]})", "m.json: /pci/0/bus: \"08\" is not a number"},
        {R"({"pci": [{"bus": 1.5}]})", "m.json: /pci/0/bus: expected an integer, got 1.5"},
        {R"({"pci": [{"bus": true}]})", "m.json: /pci/0/bus: expected a number, got a boolean"},
        {OnePci(R"("command": "0x10000")"),
         "m.json: /pci/0/command: 0x10000 is out of range (0x0 to 0xFFFF)"},
        {OnePci(R"("header_type": 2)"), "m.json: /pci/0/header_type: 2 is out of range (0 to 1)"},
        {OnePci(R"("secondary_bus": 1)"),
         "m.json: /pci/0/secondary_bus: only a header of type 1 (a bridge) has a secondary bus"},
        {OnePci(R"("subordinate_bus": 1)"),
         "m.json: /pci/0/subordinate_bus: only a header of type 1 (a bridge) has a subordinate "
         "bus"},
        {OnePci(R"("primary_bus": 1)"),
         "m.json: /pci/0/primary_bus: only a header of type 1 (a bridge) has a primary bus"},
        {OnePci(R"("io_window": "closed")"),
         "m.json: /pci/0/io_window: only a header of type 1 (a bridge) has an I/O window"},
        {OnePci(R"("io_addressing": 16)"),
         "m.json: /pci/0/io_addressing: only a header of type 1 (a bridge) has I/O addressing"},
        {OnePci(R"("header_type": 1, "subordinate_bus": 256)"),
         "m.json: /pci/0/subordinate_bus: 256 is out of range (0 to 255)"},
        {OnePci(R"("header_type": 1, "io_addressing": 24)"),
         "m.json: /pci/0/io_addressing: expected 16 or 32, got 24"},
        {OnePci(R"("header_type": 1, "io_window": "open")"),
         "m.json: /pci/0/io_window: expected {\"base\": N, \"limit\": N} or \"closed\", got "
         "\"open\""},
        {OnePci(R"("header_type": 1, "io_window": {"base": "0x2800", "limit": "0x2FFF"})"),
         "m.json: /pci/0/io_window/base: 0x2800 does not start a 4 KiB block"},
        {OnePci(R"("header_type": 1, "io_window": {"base": "0x2000", "limit": "0x3000"})"),
         "m.json: /pci/0/io_window/limit: 0x3000 does not end a 4 KiB block (0x...FFF)"},
        {OnePci(R"("header_type": 1, "io_window": {"base": "0x2000"})"),
         "m.json: /pci/0/io_window: the key \"limit\" is missing"},
        {OnePci(R"("header_type": 1, "io_window": {"base": 0, "limit": "0xFFF", "size": 1})"),
         "m.json: /pci/0/io_window/size: unknown key \"size\""},
        {OnePci(R"("header_type": 1, "io_addressing": 16,)"
                R"( "io_window": {"base": "0x2000", "limit": "0x1FFFF"})"),
         "m.json: /pci/0/io_window/limit: a 16-bit I/O window lies below 0x10000 "
         "(\"io_addressing\": 32 reaches above)"},
        {OnePci(R"("bars": [null, {"io": "0x1000", "size": 24}])"),
         "m.json: /pci/0/bars/1/size: 0x18 is not a power of two"},
        {OnePci(R"("bars": [{"io": "0x1000", "size": 512}])"),
         "m.json: /pci/0/bars/0/size: 0x200 is out of range (0x4 to 0x100)"},
        {OnePci(R"("bars": [{"memory": "0x1000", "size": 8}])"),
         "m.json: /pci/0/bars/0/size: 0x8 is out of range (0x10 to 0x80000000)"},
        {OnePci(R"("bars": [{"io": "0x1008", "size": 16}])"),
         "m.json: /pci/0/bars/0/io: base 0x1008 is not a multiple of the size 0x10"},
        {OnePci(R"("bars": [{"io": 0, "memory": 0, "size": 16}])"),
         "m.json: /pci/0/bars/0: a base address register is either {\"io\": BASE} or "
         "{\"memory\": BASE}"},
        {OnePci(R"("bars": [{"io": 0}])"), "m.json: /pci/0/bars/0: the key \"size\" is missing"},
        {OnePci(R"("bars": [null, null, null, null, null, null, null])"),
         "m.json: /pci/0/bars/6: a header of type 0 has 6 base address registers"},
        {OnePci(R"("header_type": 1, "bars": [null, null, {"io": 0, "size": 4}])"),
         "m.json: /pci/0/bars/2: a header of type 1 has 2 base address registers"},
        {OnePci(R"("bars": [{"io": 0, "size": 4, "read_only": 1}])"),
         "m.json: /pci/0/bars/0/read_only: expected true or false, got a number"},
        {OnePci(R"("config": {"0x100": 1})"),
         "m.json: /pci/0/config/0x100: \"0x100\" is not a configuration offset (0 to 255)"},
        {OnePci(R"("config": {"0x0E": 1, "14": 2})"),
         "m.json: /pci/0/config/14: offset 0xE is already given as \"0x0E\""},
        {OnePci(R"("config": {"0x3C": 256})"),
         "m.json: /pci/0/config/0x3C: 256 is out of range (0 to 255)"},
        {OnePci(R"("config": [])"),
         "m.json: /pci/0/config: expected an object of \"OFFSET\": BYTE"},
        {"{\"pci\": [" + Fn() + ", " + Fn() + "]}",
         "m.json: /pci/1: bus 0, device 1, function 0 is already taken by /pci/0"},
        {OnePci(R"("adapter": {"eeprom": ")" + std::string(514, '0') + "\"}"),
         "m.json: /pci/0/adapter/eeprom: longer than 256 bytes (257)"},
        {OnePci(R"("adapter": {"eeprom": "0g"})"),
         "m.json: /pci/0/adapter/eeprom: not hex: 'g' at character 2"},
        {OnePci(R"("adapter": {"eeprom": "abc"})"),
         "m.json: /pci/0/adapter/eeprom: not hex: an odd number of digits (3)"},
        // Spaces stand between whole bytes only.
        {OnePci(R"("adapter": {"eeprom": "d 1 0 9 0 0"})"),
         "m.json: /pci/0/adapter/eeprom: not hex: a space splits a byte at character 2"},
        {OnePci(R"("adapter": {"eeprom": "d1 09 0 0"})"),
         "m.json: /pci/0/adapter/eeprom: not hex: a space splits a byte at character 8"},
        {OnePci(R"("adapter": {"eeprom": {"items": [{"node_address": "02a0c900060 1"}]}})"),
         "m.json: /pci/0/adapter/eeprom/items/0/node_address: not hex: a space splits a byte "
         "at character 12"},
        {Device(R"("pair_record": {"p_value": "01 02 03 04 05 0 6"})"),
         "m.json: /devices/0/pair_record/p_value: not hex: a space splits a byte at character "
         "17"},
        // A number written with a minus is negative, -0 too: the message shows it as written.
        {R"({"pci": [{"bus": -0, "device": 1, "function": 0, "vendor_id": 1, "device_id": 2}]})",
         "m.json: /pci/0/bus: -0 is out of range (0 to 255)"},
        {OnePci(R"("config": {"0x3C": -0})"),
         "m.json: /pci/0/config/0x3C: -0 is out of range (0 to 255)"},
        {OnePci(R"("adapter": {"eeprom": 5})"),
         "m.json: /pci/0/adapter/eeprom: expected a hex string, {\"items\": [...]} or null"},
        {OnePci(R"("adapter": {"eeprom": {"items": [{"config": [1, 2, 3, 4, 5, 6, 7, 8]}]}})"),
         "m.json: /pci/0/adapter/eeprom/items/0/config: longer than 7 bytes (8)"},
        {OnePci(R"("adapter": {"phys": [{"address": 1, "id": 2, "status": 3},
                                          {"address": "0x01", "id": 2, "status": 3}]})"),
         "m.json: /pci/0/adapter/phys/1/address: PHY address 1 is already taken by "
         "/pci/0/adapter/phys/0"},
        {OnePci(R"("adapter": {"phys": [{"address": 1, "id": 2}]})"),
         "m.json: /pci/0/adapter/phys/0: the key \"status\" is missing"},
        {OnePci(R"("adapter": {"phys": [{"address": 32, "id": 2, "status": 3}]})"),
         "m.json: /pci/0/adapter/phys/0/address: 32 is out of range (0 to 31)"},
        {OnePci(R"("adapter": {"phys": [{"address": 1, "id": "0x100000000", "status": 3}]})"),
         "m.json: /pci/0/adapter/phys/0/id: 0x100000000 is out of range (0x0 to 0xFFFFFFFF)"},
        {OnePci(R"("adapter": {"phys": [{"address": 1, "id": 2, "status": 3,
                                           "no_turnaround": "yes"}]})"),
         "m.json: /pci/0/adapter/phys/0/no_turnaround: expected true or false, got a string"},
        {OnePci(R"("adapter": {"phys": [{"address": 1, "id": 2, "status": 3,
                                           "broadcast": 1}]})"),
         "m.json: /pci/0/adapter/phys/0/broadcast: expected true or false, got a number"},
        {OnePci(R"("adapter": {"phys": [{"address": 1, "id": 2, "status": 3,
                                           "reset_frames": -1}]})"),
         "m.json: /pci/0/adapter/phys/0/reset_frames: -1 is out of range (0x0 to 0xFFFFFFFF)"},
        {OnePci(R"("adapter": {"phys": [{"address": 1, "id": 2, "status": 3,
                                           "latched": ["jabber", "link_down"]}]})"),
         "m.json: /pci/0/adapter/phys/0/latched/1: \"link_down\" is no latched event "
         "(link_loss, jabber, remote_fault)"},
        {OnePci(R"("adapter": {"phys": [{"address": 1, "id": 2, "status": 3,
                                           "latched": ["jabber", "remote_fault", "jabber"]}]})"),
         "m.json: /pci/0/adapter/phys/0/latched/2: \"jabber\" is given twice"},
        {OnePci(R"("adapter": {"phys": [{"address": 1, "id": 2, "status": 3,
                                           "latched": "link_loss"}]})"),
         "m.json: /pci/0/adapter/phys/0/latched: expected an array, got a string"},
        {OnePci(R"("adapter": {"phys": [{"address": 1, "id": 2, "status": 3,
                                           "latched": [4]}]})"),
         "m.json: /pci/0/adapter/phys/0/latched/0: expected a string, got a number"},
        {OnePci(R"("adapter": {"phys": [{"address": 1, "id": 2, "status": 3,
                                           "advertise": "0x10000"}]})"),
         "m.json: /pci/0/adapter/phys/0/advertise: 0x10000 is out of range (0x0 to 0xFFFF)"},
        {OnePci(R"("adapter": {"phys": [{"address": 1, "id": 2, "status": 3,
                                           "link_partner": -1}]})"),
         "m.json: /pci/0/adapter/phys/0/link_partner: -1 is out of range (0x0 to 0xFFFF)"},
        {OnePci(R"("adapter": {"phys": [{"address": 1, "id": 2, "status": 3,
                                           "silent_cycles_after_release": true}]})"),
         "m.json: /pci/0/adapter/phys/0/silent_cycles_after_release: expected a number, got "
         "a boolean"},
        {Eisa(R"({"eeprom_output_delay": "soon"})"),
         "m.json: /eisa/0/adapter/eeprom_output_delay: \"soon\" is not a number"},
        // tAA in accesses of about 1 us: 3 is the slowest part of the datasheets.
        {Eisa(R"({"eeprom_output_delay": 4})"),
         "m.json: /eisa/0/adapter/eeprom_output_delay: 4 is out of range (0 to 3)"},
        {Eisa(R"({"mgmt_data_idle": 2})"),
         "m.json: /eisa/0/adapter/mgmt_data_idle: 2 is out of range (0 to 1)"},
        {Eisa(R"({"revision": 256})"),
         "m.json: /eisa/0/adapter/revision: 256 is out of range (0 to 255)"},
        {Eisa(R"({"eeprom_silent_after": -3})"),
         "m.json: /eisa/0/adapter/eeprom_silent_after: -3 is out of range (0x0 to 0xFFFFFFFF)"},
        {R"({"eisa": [{"bus": 0, "slot": 16, "adapter": {}}]})",
         "m.json: /eisa/0/slot: 16 is out of range (0 to 15)"},
        {R"({"eisa": [{"bus": 0, "slot": 3}]})", "m.json: /eisa/0: the key \"adapter\" is missing"},
        {R"({"eisa": [{"bus": 0, "slot": 3, "adapter": {}}, {"bus": 0, "slot": 3, "adapter": {}}]})",
         "m.json: /eisa/1: EISA slot 3 on bus 0 is already taken by /eisa/0"},
        {R"({"devices": [{"name": "KelVM31"}, {"name": "kelvm31"}]})",
         "m.json: /devices/1/name: the device name \"kelvm31\" is already taken by /devices/0 "
         "(names are case-insensitive)"},
        {R"({"devices": [{"name": ""}]})",
         "m.json: /devices/0/name: a device name cannot be empty"},
        {Device(R"("pair_record": {"hex": ")" + std::string(182, '0') + "\"}"),
         "m.json: /devices/0/pair_record/hex: expected 184 hex digits, got 182"},
        {Device(R"("phy_pair": {"hex": ")" + std::string(58, '0') + "\"}"),
         "m.json: /devices/0/phy_pair/hex: expected 56 hex digits, got 58"},
        {Device(R"("pair_record": {"hex": "00", "p": {}})"),
         "m.json: /devices/0/pair_record/p: unknown key \"p\""},
        {Device(R"("phy_pair": "refused")"),
         "m.json: /devices/0/phy_pair: expected \"refuse\" or an object, got \"refused\""},
        {Device(R"("pair_record": {"p_value": "0102030405"})"),
         "m.json: /devices/0/pair_record/p_value: expected 12 hex digits, got 10"},
        {Device(R"("pair_record": {"p": {"bus_type": 5, "slot": 3}})"),
         "m.json: /devices/0/pair_record/p/slot: unknown key \"slot\""},
        {Device(R"("phy_pair": {"primary_phy": "0x100000000"})"),
         "m.json: /devices/0/phy_pair/primary_phy: 0x100000000 is out of range (0x0 to "
         "0xFFFFFFFF)"},
        {Device(R"("pair_record_bytes": 93)"),
         "m.json: /devices/0/pair_record_bytes: 93 is out of range (0 to 92)"},
        {Device(R"("phy_pair_bytes": 29)"),
         "m.json: /devices/0/phy_pair_bytes: 29 is out of range (0 to 28)"},
        {R"({"detection_device": "absent"})",
         "m.json: /detection_device: expected \"present\", \"missing\" or \"refuses\", got "
         "\"absent\""},
        {R"({"dos_define": "maybe"})",
         "m.json: /dos_define: expected \"works\" or \"fails\", got \"maybe\""},
        {R"({"dos_names": [{"name": "X"}]})",
         "m.json: /dos_names/0: the key \"target\" is missing"},
        {R"({"dos_names": [{"name": "", "target": "t"}]})",
         "m.json: /dos_names/0/name: a DOS name cannot be empty"},
        {R"({"faults": {"config_fail_after": 3}})",
         "m.json: /faults/config_fail_after: unknown key \"config_fail_after\""},
        {OnePci(R"("bars": [{"memory": 0, "size": 16, "decode_16": true}])"),
         "m.json: /pci/0/bars/0/decode_16: only an I/O register has \"decode_16\""},
        {OnePci(R"("bars": [{"memory": 0, "size": 16, "size_mask_bit0_clear": false}])"),
         "m.json: /pci/0/bars/0/size_mask_bit0_clear: only an I/O register has "
         "\"size_mask_bit0_clear\""},
        {OnePci(R"("bars": [{"io": "0x10000", "size": 16, "decode_16": true}])"),
         "m.json: /pci/0/bars/0/io: a 16-bit decoder's range must end at 0x10000 or below"},
        {OnePci(R"("bars": [{"io": 0, "size": 4, "decode_16": 1}])"),
         "m.json: /pci/0/bars/0/decode_16: expected true or false, got a number"},
        {R"({"faults": {"config_short": {"request": 1, "length": 2}}})",
         "m.json: /faults/config_short: expected an array, got an object"},
        {R"({"faults": {"config_short": [{"request": 0, "length": 2}]}})",
         "m.json: /faults/config_short/0/request: 0x0 is out of range (0x1 to 0xFFFFFFFFFFFFFFFF)"},
        {R"({"faults": {"config_short": [{"request": 1, "length": 257}]}})",
         "m.json: /faults/config_short/0/length: 0x101 is out of range (0x0 to 0x100)"},
        {R"({"faults": {"config_short": [{"request": 1}]}})",
         "m.json: /faults/config_short/0: the key \"length\" is missing"},
        {R"({"faults": {"config_short": [{"request": 4, "length": 0},
                                         {"request": "0x4", "length": 2}]}})",
         "m.json: /faults/config_short/1/request: request 4 is already cut short by "
         "/faults/config_short/0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf(c.text), c.error) << c.text;
    }
}

TEST(MachineFile, HexSpacesStandBetweenWholeBytes) {
    const struct {
        const char* hex;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"d10900", {0xD1, 0x09, 0x00}},
        {"d1 09 00", {0xD1, 0x09, 0x00}},
        {" d1  09 00 ", {0xD1, 0x09, 0x00}},
        {"d109 00", {0xD1, 0x09, 0x00}},
    };
    for (const auto& c : cases) {
        sim::MachineConfig m;
        std::string error;
        ASSERT_TRUE(description::ParseMachine(
            OnePci(std::string(R"("adapter": {"eeprom": ")") + c.hex + "\"}"), "m.json", m, error))
            << c.hex << ": " << error;
        const description::eeprom::Image& image = *m.pci[0].adapter->eeprom;
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), image.begin())) << c.hex;
        EXPECT_EQ(image[c.bytes.size()], 0xFF) << c.hex;
    }
}

// A bridge's bus numbers, I/O window and addressing; what the file leaves out stays open
// for the machine (the window firmware programs, addressing from the window).
TEST(MachineFile, BridgeKeysBecomeItsConfiguration) {
    struct Case {
        const char* keys;
        std::optional<uint8_t> primary, subordinate;
        std::optional<uint32_t> base, limit;
        std::optional<bool> io32;
    };
    const Case cases[] = {
        {"", {}, {}, {}, {}, {}},
        {R"("primary_bus": 3, "subordinate_bus": "0x09")", 3, 9, {}, {}, {}},
        {R"("io_window": {"base": "0x2000", "limit": "0x3FFF"})", {}, {}, 0x2000, 0x3FFF, false},
        {R"("io_window": {"base": "0x12000", "limit": "0x12FFF"})", {}, {}, 0x12000, 0x12FFF, true},
        {R"("io_window": {"base": "0x2000", "limit": "0x2FFF"}, "io_addressing": 32)",
         {},
         {},
         0x2000,
         0x2FFF,
         true},
        {R"("io_window": "closed")", {}, {}, 0xF000, 0x0FFF, false},
        {R"("io_window": "closed", "io_addressing": 32)", {}, {}, 0xFFFFF000, 0x0FFF, true},
        {R"("io_addressing": 16)", {}, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        sim::MachineConfig m;
        std::string error;
        const std::string more =
            std::string(R"("header_type": 1, "secondary_bus": 2)") + (*c.keys ? ", " : "") + c.keys;
        ASSERT_TRUE(description::ParseMachine(OnePci(more), "m.json", m, error)) << error;
        const sim::PciFunctionConfig& f = m.pci[0];
        EXPECT_EQ(f.secondaryBus, 2) << c.keys;
        EXPECT_EQ(f.primaryBus, c.primary) << c.keys;
        EXPECT_EQ(f.subordinateBus, c.subordinate) << c.keys;
        EXPECT_EQ(f.ioWindow.has_value(), c.base.has_value()) << c.keys;
        if (f.ioWindow && c.base) {
            EXPECT_EQ(f.ioWindow->base, *c.base) << c.keys;
            EXPECT_EQ(f.ioWindow->limit, *c.limit) << c.keys;
        }
        EXPECT_EQ(f.io32, c.io32) << c.keys;
    }
}

TEST(MachineFile, GoodFileBecomesItsConfiguration) {
    sim::MachineConfig m;
    std::string error;
    ASSERT_TRUE(description::ParseMachine(R"({
      "detection_device": "refuses",
      "pci": [
        {"bus": 2, "device": "0x1F", "function": "7", "vendor_id": "0x1E5A", "device_id": 49728,
         "interrupt_line": 11, "bars": [null, {"memory": "0xFEB00000", "size": "0x1000"},
                                        {"io": "0x1000", "size": 16, "read_only": true},
                                        {"io": "0x2000", "size": 8, "decode_16": true,
                                         "size_mask_bit0_clear": true}],
         "config": {"0x0E": "0x80", "61": 1},
         "adapter": {"revision": "0x30", "eeprom": "aabb", "mgmt_data_idle": false,
                     "eeprom_silent_after": 9, "eeprom_output_delay": 3,
                     "phys": [{"address": 2, "id": "0x20005C00", "status": "0x7809",
                               "control": "0x3000", "silent_after_reads": 4,
                               "no_turnaround": true, "reset_frames": "0x30",
                               "broadcast": true, "advertise": "0x01E1",
                               "link_partner": "0x45E1", "latched": ["remote_fault", "link_loss"],
                               "silent_cycles_after_release": 2113}]}},
        {"bus": 0, "device": 5, "function": 0, "vendor_id": "0x1014", "device_id": "0x0022",
         "header_type": 1, "secondary_bus": 2, "command": 0}
      ],
      "eisa": [{"bus": 0, "slot": 3, "adapter": {"eeprom": null}}],
      "devices": [
        {"name": "KelVM31", "pair_record_bytes": 40, "phy_pair_bytes": 0,
         "pair_record": {"p": {"bus_type": 5, "bus": 2, "pci_slot": "0xFF", "eisa_slot": 1,
                               "io_base": "0x1000", "phy": 7},
                         "b": {"bus_type": 2, "phy": 99},
                         "p_revision": 16, "b_revision": "0x23",
                         "p_value": "010203040506", "b_value": "a1a2a3a4a5a6"},
         "phy_pair": {"primary_phy": 3, "backup_phy": 4, "primary_revision": 5,
                      "backup_revision": 6, "primary_value": "0a0b0c0d0e0f"}},
        {"name": "Other", "pair_record": "refuse",
         "phy_pair": {"hex": "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c"}}
      ],
      "dos_names": [{"name": "Tmp_VM3_DosName", "target": "\\Device\\Elsewhere"}],
      "dos_define": "fails",
      "faults": {"config_fail_at": 3, "dos_define_fail_at": 2,
                 "config_short": [{"request": 9, "length": 2}, {"request": 2, "length": 0}]}
    })",
                                          "m.json", m, error))
        << error;
    EXPECT_EQ(m.detectionDevice, sim::DetectionDevice::Refuses);
    ASSERT_EQ(m.pci.size(), 2u);
    const sim::PciFunctionConfig& f = m.pci[0];
    EXPECT_EQ(f.bus, 2);
    EXPECT_EQ(f.device, 31);
    EXPECT_EQ(f.function, 7);
    EXPECT_EQ(f.vendorId, 0x1E5A);
    EXPECT_EQ(f.deviceId, 0xC240);
    EXPECT_EQ(f.command, 0x0001);  // the default
    EXPECT_EQ(f.headerType, 0);
    EXPECT_EQ(f.interruptLine, 11);
    ASSERT_EQ(f.bars.size(), 4u);
    EXPECT_FALSE(f.bars[0]);
    EXPECT_FALSE(f.bars[1]->io);
    EXPECT_EQ(f.bars[1]->base, 0xFEB00000u);
    EXPECT_EQ(f.bars[1]->size, 0x1000u);
    EXPECT_TRUE(f.bars[2]->io);
    EXPECT_TRUE(f.bars[2]->readOnly);
    EXPECT_FALSE(f.bars[1]->readOnly);
    EXPECT_FALSE(f.bars[2]->decode16 || f.bars[2]->sizeMaskBit0Clear);
    EXPECT_TRUE(f.bars[3]->decode16);
    EXPECT_TRUE(f.bars[3]->sizeMaskBit0Clear);
    EXPECT_EQ(f.bars[3]->size, 8u);
    EXPECT_EQ(f.config, (std::vector<std::pair<uint8_t, uint8_t>>{{0x0E, 0x80}, {61, 1}}));
    ASSERT_TRUE(f.adapter);
    EXPECT_EQ(f.adapter->revision, 0x30);
    ASSERT_TRUE(f.adapter->eeprom);
    EXPECT_EQ((*f.adapter->eeprom)[0], 0xAA);
    EXPECT_EQ((*f.adapter->eeprom)[1], 0xBB);
    EXPECT_EQ((*f.adapter->eeprom)[2], 0xFF);
    EXPECT_FALSE(f.adapter->mgmtDataIdle);
    EXPECT_EQ(f.adapter->eepromSilentAfter, 9u);
    EXPECT_EQ(f.adapter->eepromOutputDelay, 3u);
    ASSERT_EQ(f.adapter->phys.size(), 1u);
    const sim::PhyConfig& phy = f.adapter->phys[0];
    EXPECT_EQ(phy.address, 2);
    EXPECT_EQ(phy.id, 0x20005C00u);
    EXPECT_EQ(phy.status, 0x7809);
    EXPECT_EQ(phy.control, 0x3000);
    EXPECT_EQ(phy.silentAfterReads, 4u);
    EXPECT_TRUE(phy.noTurnaround);
    EXPECT_EQ(phy.resetFrames, 0x30u);
    EXPECT_TRUE(phy.broadcast);
    EXPECT_EQ(phy.advertise, 0x01E1);
    EXPECT_EQ(phy.linkPartner, 0x45E1);
    EXPECT_EQ(phy.latched, sim::kLatchedRemoteFault | sim::kLatchedLinkLoss);
    EXPECT_EQ(phy.silentCyclesAfterRelease, 2113u);
    EXPECT_EQ(m.pci[1].headerType, 1);
    EXPECT_EQ(m.pci[1].secondaryBus, 2);
    EXPECT_EQ(m.pci[1].command, 0);
    EXPECT_FALSE(m.pci[1].adapter);

    ASSERT_EQ(m.eisa.size(), 1u);
    EXPECT_EQ(m.eisa[0].slot, 3);
    EXPECT_FALSE(m.eisa[0].adapter.eeprom);
    EXPECT_TRUE(m.eisa[0].adapter.mgmtDataIdle);
    EXPECT_EQ(m.eisa[0].adapter.eepromOutputDelay, sim::kDefaultEepromOutputDelay);
    EXPECT_EQ(sim::kDefaultEepromOutputDelay, 1u) << "a 5 V part: tAA at most 0.9 us";

    ASSERT_EQ(m.devices.size(), 2u);
    const sim::DeviceConfig& d = m.devices[0];
    EXPECT_EQ(d.pairRecordBytes, 40u);
    EXPECT_EQ(d.phyPairBytes, 0u);
    ASSERT_TRUE(d.pairRecord);
    // Entry P: bus type, bus, PCI slot, EISA slot, carried, I/O base, carried, PHY.
    const uint8_t expectRecord[92] = {
        5,    0, 0,    0, 2, 0, 0, 0, 0xFF, 0, 0,    0,    1,    0,    0,    0,   0, 0, 0,
        0,    0, 0x10, 0, 0, 0, 0, 0, 0,    0, 0,    0,    0,    7,    0,    0,   0, 2, 0,
        0,    0, 0,    0, 0, 0, 0, 0, 0,    0, 0,    0,    0,    0,    0,    0,   0, 0, 0,
        0,    0, 0,    0, 0, 0, 0, 0, 0,    0, 0,    99,   0,    0,    0,    16,  0, 0, 0,
        0x23, 0, 0,    0, 1, 2, 3, 4, 5,    6, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    for (size_t i = 0; i < 92; ++i) {
        EXPECT_EQ((*d.pairRecord)[i], expectRecord[i]) << "pair record byte " << i;
    }
    ASSERT_TRUE(d.phyPair);
    const uint8_t expectPair[28] = {3, 0, 0,   0,   4,   0,   0,   0,   5, 0, 0, 0, 6, 0,
                                    0, 0, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < 28; ++i) {
        EXPECT_EQ((*d.phyPair)[i], expectPair[i]) << "PHY pair byte " << i;
    }
    EXPECT_FALSE(m.devices[1].pairRecord);
    ASSERT_TRUE(m.devices[1].phyPair);
    EXPECT_EQ((*m.devices[1].phyPair)[0], 0x01);
    EXPECT_EQ((*m.devices[1].phyPair)[27], 0x1C);
    EXPECT_FALSE(m.devices[1].pairRecordBytes);

    ASSERT_EQ(m.dosNames.size(), 1u);
    EXPECT_EQ(m.dosNames[0].name, "Tmp_VM3_DosName");
    EXPECT_EQ(m.dosNames[0].target, "\\Device\\Elsewhere");
    EXPECT_TRUE(m.dosDefineFails);
    EXPECT_EQ(m.configFailAt, 3u);
    EXPECT_EQ(m.dosDefineFailAt, 2u);
    ASSERT_EQ(m.configShort.size(), 2u);
    EXPECT_EQ(m.configShort[0].request, 9u);
    EXPECT_EQ(m.configShort[0].length, 2u);
    EXPECT_EQ(m.configShort[1].request, 2u);
    EXPECT_EQ(m.configShort[1].length, 0u);
}

// Raw configuration bytes are one machine however their offsets are spelled or ordered:
// a machine written out with other spellings than it was read with loads the same again.
TEST(MachineFile, ConfigBytesLoadInOffsetOrderHoweverSpelled) {
    const std::vector<std::pair<uint8_t, uint8_t>> want = {{0x0C, 0x01}, {0x1F, 0x80}, {0xA0, 7}};
    const char* spellings[] = {
        R"("0x0c": "0x01", "0x1f": "0x80", "0xa0": 7)",
        R"("0xC": "0x01", "0x1F": "0x80", "0xA0": 7)",
        R"("12": 1, "31": 128, "160": 7)",
        R"("0xA0": 7, "31": "0x80", "0x0C": 1)",
    };
    for (const char* config : spellings) {
        sim::MachineConfig m;
        std::string error;
        ASSERT_TRUE(description::ParseMachine(OnePci(std::string(R"("config": {)") + config + "}"),
                                              "m.json", m, error))
            << error;
        ASSERT_EQ(m.pci.size(), 1u);
        EXPECT_EQ(m.pci[0].config, want) << config;
    }
}

TEST(MachineFile, EmptyMachineHasTheDefaults) {
    sim::MachineConfig m;
    std::string error;
    ASSERT_TRUE(description::ParseMachine("{}", "m.json", m, error)) << error;
    EXPECT_EQ(m.detectionDevice, sim::DetectionDevice::Present);
    EXPECT_TRUE(m.pci.empty());
    EXPECT_TRUE(m.eisa.empty());
    EXPECT_TRUE(m.devices.empty());
    EXPECT_FALSE(m.dosDefineFails);
    EXPECT_EQ(m.configFailAt, 0u);
    EXPECT_EQ(m.dosDefineFailAt, 0u);
    EXPECT_TRUE(m.configShort.empty());
}

TEST(MachineFile, PhyWithTheRequiredKeysOnlyHasTheDefaults) {
    sim::MachineConfig m;
    std::string error;
    ASSERT_TRUE(description::ParseMachine(
        R"({"eisa": [{"bus": 0, "slot": 1, "adapter": {"phys": [{"address": 3, "id": 1,
                                                               "status": "0x782D"}]}}]})",
        "m.json", m, error))
        << error;
    const sim::PhyConfig& phy = m.eisa.at(0).adapter.phys.at(0);
    EXPECT_EQ(phy.status, 0x782D);
    EXPECT_EQ(phy.control, 0);
    EXPECT_EQ(phy.advertise, 0);
    EXPECT_EQ(phy.linkPartner, 0);
    EXPECT_EQ(phy.latched, 0);
    EXPECT_EQ(phy.silentCyclesAfterRelease, 0u);
    EXPECT_EQ(phy.resetFrames, sim::kDefaultResetFrames);
    EXPECT_FALSE(phy.broadcast || phy.noTurnaround);
}

TEST(MachineFile, StructuredEepromIsBuilt) {
    sim::MachineConfig m;
    std::string error;
    ASSERT_TRUE(description::ParseMachine(
        R"({"eisa": [{"bus": 0, "slot": 1, "adapter": {"eeprom": {"items": [
            {"at": 2}, {"node_address": "000000000000"}]}}}]})",
        "m.json", m, error))
        << error;
    const description::eeprom::Image& image = *m.eisa[0].adapter.eeprom;
    EXPECT_EQ(image[1], 0xFF);
    EXPECT_EQ(image[2], 0x82);
    EXPECT_EQ(image[11], 0xED);  // 0xEAED, low byte first
    EXPECT_EQ(image[12], 0xEA);
}

TEST(MachineFile, FilesThatCannotBeRead) {
    sim::MachineConfig m;
    std::string error;
    EXPECT_FALSE(description::LoadMachineFile("/nonexistent/m.json", m, error));
    EXPECT_EQ(error, "/nonexistent/m.json: cannot be opened: No such file or directory");
    EXPECT_FALSE(description::LoadMachineFile("/", m, error));
    EXPECT_EQ(error, "/: cannot be read: Is a directory");

    std::string path = testing::TempDir() + "machine_file_test.json";
    std::ofstream(path) << R"({"pci": [{"bus": 300}]})";
    EXPECT_FALSE(description::LoadMachineFile(path, m, error));
    EXPECT_EQ(error, path + ": /pci/0/bus: 300 is out of range (0 to 255)");
    std::remove(path.c_str());
}

}  // namespace
