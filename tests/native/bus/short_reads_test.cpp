// Configuration reads that succeed short, as the framework's bus-data service gives them:
// what a read did not fill reads as an absent function's bytes, never as those of the
// function read before it or as what the stack held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/machine_library.h"

namespace {

using testing_support::MachineLibrary;

constexpr uint32_t kSecond = 5 + 32 * 1;  // bus 0, device 5, function 1

// Model 0xB110 at device 5, function 0, and the function after it with its own I/O
// register at 0x2000.
std::string TwoFunctions(const char* secondId) {
    return std::string(R"({"pci":[
      {"bus":0,"device":5,"function":0,"vendor_id":"0x1E5A","device_id":"0xB110",
       "interrupt_line":11,"bars":[{"io":"0x1000","size":16}]},
      {"bus":0,"device":5,"function":1,"vendor_id":"0x1E5A","device_id":")") +
           secondId + R"(","interrupt_line":10,"bars":[{"io":"0x2000","size":16}]}]})";
}

class ShortReads : public MachineLibrary {
  protected:
    // Lists the adapters, or the cards.
    void List(bool cards) {
        if (cards) {
            uint32_t count = 0;
            std::vector<PciCardRecord> records(8);
            lib().FindPciCards(&count, records.data());
        } else {
            FindAdapter();
        }
    }
    // The number (from 1) of the last header read of slot on bus 0 that the listing makes
    // on a machine that answers in full.
    uint64_t LastHeaderRead(const std::string& json, uint32_t slot, bool cards) {
        Start(json);
        List(cards);
        uint64_t number = 0;
        const auto& requests = machine->configRequests();
        for (size_t i = 0; i < requests.size(); ++i) {
            const sim::ConfigRequestRecord& r = requests[i];
            if (!r.write && r.bus == 0 && r.slot == slot && r.offset == 0 && r.length == 64) {
                number = i + 1;
            }
        }
        EXPECT_TRUE(library.Unload());
        return number;
    }
    // The machine again, with request `number` cut to `length` bytes.
    void StartCut(const std::string& json, uint64_t number, uint32_t length) {
        sim::MachineConfig config;
        std::string error;
        ASSERT_TRUE(description::ParseMachine(json, "test machine", config, error)) << error;
        config.configShort = {{number, length}};
        machine = std::make_unique<sim::Machine>(config);
        Load();
    }
    void ExpectCut(uint64_t number, uint32_t length) {
        ASSERT_GE(machine->configRequests().size(), number);
        EXPECT_EQ(machine->configRequests()[number - 1].transferred, length);
    }
};

std::string Item(int slot, int base, int irq) {
    return R"("{""0"","")" + std::to_string(slot) + R"("",""Velmar3P"",""5"","")" +
           std::to_string(base) + R"("",""16"","")" + std::to_string(irq) + R"(""}")";
}

// The second function's header read comes back short after the first function's header
// filled the same buffer.
TEST_F(ShortReads, UnfilledHeaderBytesReadAsAnAbsentFunction) {
    struct Case {
        const char* what;
        const char* secondId;
        uint32_t length;
        std::vector<std::string> items;  // after the first function's
        uint64_t reads, writes;          // configuration requests of the listing
    };
    const std::string first = Item(5, 4096, 11);
    const Case cases[] = {
        // The device ID is not the first function's 0xB110: no adapter, no probe.
        {"vendor ID alone", "0x9999", 2, {}, 1028, 2},
        {"vendor ID and a byte", "0x9999", 3, {}, 1028, 2},
        // The IDs came, the rest did not: I/O decoding reads on, the interrupt line 255.
        {"IDs alone", "0xB120", 4, {Item(kSecond, 8192, 255)}, 1030, 4},
        {"up to the interrupt line", "0xB120", 0x3C, {Item(kSecond, 8192, 255)}, 1030, 4},
        {"nothing", "0xB120", 0, {}, 1027, 2},
        {"in full", "0xB120", 64, {Item(kSecond, 8192, 10)}, 1030, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string json = TwoFunctions(c.secondId);
        const uint64_t number = LastHeaderRead(json, kSecond, false);
        StartCut(json, number, c.length);
        std::string text = "{" + first;
        for (const std::string& item : c.items) {
            text += "," + item;
        }
        EXPECT_EQ(FindAdapter(), text + "}");
        ExpectCut(number, c.length);
        EXPECT_EQ(machine->stats().config_reads, c.reads);
        EXPECT_EQ(machine->stats().config_writes, c.writes);
        EXPECT_EQ(machine->PciFunction(0, 5, 1)->Read(0x10, 4), 0x2001u);
        ASSERT_TRUE(library.Unload());

        // The card listing reads its headers into one buffer too.
        const uint64_t listed = LastHeaderRead(json, kSecond, true);
        StartCut(json, listed, c.length);
        uint32_t count = 0;
        std::vector<PciCardRecord> records(8);
        lib().FindPciCards(&count, records.data());
        ExpectCut(listed, c.length);
        ASSERT_EQ(count, 1 + c.items.size());
        EXPECT_EQ(records[0].Slot, 5u);
        EXPECT_EQ(records[0].Interrupt, 11u);
        if (count == 2) {
            const PciCardRecord& r = records[1];
            EXPECT_EQ(r.Slot, kSecond);
            EXPECT_EQ(r.IoBase, 0x2000u);
            EXPECT_EQ(r.Id, 0x1E5AB120u);
            EXPECT_EQ(r.Interrupt, c.length > 0x3C ? 10u : 255u);
        }
        ASSERT_TRUE(library.Unload());
    }
}

// A register read that comes back short: its bytes not moved read 0, as an unimplemented
// register does, never all ones, which would pass for an I/O register at 0xFFFFFFFC whose
// sizing and restore would leave the register holding its size mask.
TEST_F(ShortReads, ShortRegisterReadsNeverLeaveTheRegisterSized) {
    struct Case {
        const char* what;
        uint32_t which;  // 0 the saved value's read, 1 the size mask's
        uint32_t length;
        const char* text;
        uint64_t writes;
    };
    const Case cases[] = {
        {"saved value, nothing", 0, 0, "{}", 0},
        {"saved value, two bytes", 0, 2,
         R"({"{""0"",""5"",""Velmar3P"",""5"",""4096"",""16"",""11""}"})", 2},
        {"size mask, nothing", 1, 0,
         R"({"{""0"",""5"",""Velmar3P"",""5"",""4096"",""0"",""11""}"})", 2},
        {"size mask, one byte", 1, 1,
         R"({"{""0"",""5"",""Velmar3P"",""5"",""4096"",""16"",""11""}"})", 2},
    };
    const std::string json = R"({"pci":[{"bus":0,"device":5,"function":0,"vendor_id":"0x1E5A",
      "device_id":"0xB110","interrupt_line":11,"bars":[{"io":"0x1000","size":16}]}]})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Devices 0 to 4, the header, then register 0: saved value, all ones, size mask.
        const uint64_t number = c.which == 0 ? 7 : 9;
        StartCut(json, number, c.length);
        EXPECT_EQ(FindAdapter(), c.text);
        const sim::ConfigRequestRecord& cut = machine->configRequests()[number - 1];
        EXPECT_EQ(cut.offset, 0x10u);
        EXPECT_FALSE(cut.write);
        ExpectCut(number, c.length);
        EXPECT_EQ(machine->stats().config_writes, c.writes);
        EXPECT_EQ(machine->PciFunction(0, 5, 0)->Read(0x10, 4), 0x1001u);
        ASSERT_TRUE(library.Unload());
    }
}

// The pair query's refusal route detects the primary and then the backup, one right after
// the other: the backup's header buffer lies where the primary's was.
TEST_F(ShortReads, UnfilledHeaderBytesAreNotWhatTheStackHeld) {
    struct Case {
        const char* what;
        uint32_t length;
        uint32_t backup;
        uint64_t requests;  // configuration requests of the call
    };
    const Case cases[] = {
        {"vendor ID alone", 2, 99, 2},
        {"nothing", 0, 99, 2},
        {"in full", 64, 99, 2},  // an unlisted model
    };
    // Model 0xC220, whose code 6 the table fixes, and an unlisted model with an adapter.
    const std::string json = R"({"devices":[{"name":"KelVM31"}],"pci":[
      {"bus":0,"device":5,"function":0,"vendor_id":"0x1E5A","device_id":"0xC220",
       "bars":[{"io":"0x1000","size":16}]},
      {"bus":0,"device":5,"function":1,"vendor_id":"0x1E5A","device_id":"0x9999",
       "bars":[{"io":"0x2000","size":16}],"adapter":{"revision":"0x10"}}]})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCut(json, 2, c.length);
        PhyPairResult r = {};
        ASSERT_EQ(lib().GetPhyPairs2("", 0, 5, 5, 0x1000, 0, 5, kSecond, 0x2000, &r), 1u);
        EXPECT_EQ(r.PrimaryPhy, 6u);
        EXPECT_EQ(r.BackupPhy, c.backup);
        ExpectCut(2, c.length);
        EXPECT_EQ(machine->configRequests().size(), c.requests);
        EXPECT_EQ(machine->stats().port_reads + machine->stats().port_writes, 0u);
        ASSERT_TRUE(library.Unload());
    }
}

}  // namespace
