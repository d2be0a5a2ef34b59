// Exports given nowhere to put their answer: each gives its neutral answer, writes nothing
// and reaches neither the operating system nor the hardware.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/machine_library.h"

namespace {

using testing_support::MachineLibrary;

// Model 0xB110 at bus 0, device 5, with a driver instance that refuses its record and a
// named device that answers, so that any call with somewhere to answer touches everything.
constexpr char kMachine[] = R"({"pci":[
  {"bus":0,"device":5,"function":0,"vendor_id":"0x1E5A","device_id":"0xB110",
   "interrupt_line":11,"bars":[{"io":"0x1000","size":16}],"adapter":{"revision":"0x23"}}],
  "devices":[{"name":"KelVM31"},{"name":"VM3Pair","phy_pair":{"primary_phy":4}}]})";

constexpr char kListing[] = R"({"{""0"",""5"",""Velmar3P"",""5"",""4096"",""16"",""11""}"})";

using NullOutputs = MachineLibrary;

struct Counts {
    size_t calls;
    uint64_t ports;
    bool operator==(const Counts&) const = default;
};

TEST_F(NullOutputs, NeutralAnswerNothingWrittenNoAccess) {
    Start(kMachine);
    char* text = nullptr;
    ASSERT_EQ(FindAdapter(&text), kListing);

    char name[] = "VM3Pair", bus[] = "0", type[] = "5", slot[] = "5", base[] = "4096";
    char* args[] = {name, bus, type, slot, base};
    char eisaType[] = "2", eisaSlot[] = "3";
    char* eisa[] = {name, bus, eisaType, eisaSlot};
    PciCardRecord records[2];
    std::memset(records, 0xA5, sizeof records);
    const PciCardRecord untouched = records[0];
    uint32_t count = 7;

    struct Case {
        const char* what;
        std::function<uint32_t()> call;
        uint32_t result;
        uint32_t count;  // what the count holds afterwards
    };
    const host::Exports& e = lib();
    const Case cases[] = {
        {"FindAdapter, no args", [&] { return e.FindAdapter(0, nullptr, nullptr); }, 0, 7},
        {"FindAdapter, five args", [&] { return e.FindAdapter(5, args, nullptr); }, 0, 7},
        {"GetPhy, PCI", [&] { return e.GetPhy(5, args, nullptr); }, 0, 7},
        {"GetPhy, EISA", [&] { return e.GetPhy(4, eisa, nullptr); }, 0, 7},
        {"GetPhyPairs2, named device",
         [&] { return e.GetPhyPairs2("VM3Pair", 0, 5, 5, 0x1000, 0, 5, 5, 0x1000, nullptr); }, 1,
         7},
        {"GetPhyPairs2, no name",
         [&] { return e.GetPhyPairs2(nullptr, 0, 2, 3, 0, 0, 0, 0, 0, nullptr); }, 1, 7},
        {"FindPciCards, no count",
         [&] {
             e.FindPciCards(nullptr, records);
             return 0u;
         },
         0, 7},
        {"FindPciCards, no records",
         [&] {
             e.FindPciCards(&count, nullptr);
             return 0u;
         },
         0, 0},
        {"FindPciCards, neither",
         [&] {
             e.FindPciCards(nullptr, nullptr);
             return 0u;
         },
         0, 0},
    };
    for (const Case& c : cases) {
        const Counts before{machine->journal().size(),
                            machine->stats().port_reads + machine->stats().port_writes};
        EXPECT_EQ(c.call(), c.result) << c.what;
        const Counts after{machine->journal().size(),
                           machine->stats().port_reads + machine->stats().port_writes};
        EXPECT_EQ(after, before) << c.what << ": " << machine->journal().back().call;
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(std::memcmp(&records[0], &untouched, sizeof untouched), 0) << c.what;
        EXPECT_EQ(std::string(text), kListing) << c.what << " wrote the result text";
    }

    // The same calls with somewhere to answer do reach the machine.
    const size_t calls = machine->journal().size();
    char* answer = nullptr;
    EXPECT_EQ(lib().GetPhy(5, args, &answer), 1);
    EXPECT_STREQ(answer, "4");
    PhyPairResult pair = {};
    EXPECT_EQ(lib().GetPhyPairs2("VM3Pair", 0, 5, 5, 0x1000, 0, 0, 0, 0, &pair), 1u);
    EXPECT_EQ(pair.PrimaryPhy, 4u);
    lib().FindPciCards(&count, records);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(records[0].IoBase, 0x1000u);
    EXPECT_GT(machine->journal().size(), calls);
}

}  // namespace
