// Base address registers and headers of the kinds PCI allows but a plain adapter does not
// show: a 16-bit I/O decoder, a size mask read with bit 0 clear, and the multi-function bit
// set or missing; through every export that probes an I/O range.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/machine_library.h"

namespace {

using testing_support::MachineLibrary;

// Model 0xB110 at bus 0, device 8, function 0, whose EEPROM and PHY (kind 1) let the
// hardware detection answer 1, behind the register given.
std::string Adapter(const std::string& bar) {
    return R"({"pci":[{"bus":0,"device":8,"function":0,"vendor_id":"0x1E5A",
      "device_id":"0xB110","interrupt_line":9,"bars":[)" +
           bar + R"(],"adapter":{"revision":"0x10",
      "phys":[{"address":1,"id":"0x40005013","status":"0x7809","control":"0x1000"}],
      "eeprom":{"items":[
        {"config_area":[{"config":[1,0,0,0]},{"checksum":"auto"},{"end":true}]},
        {"end":true},{"at":"0x80"},
        {"node_address":"02a0c9000101"},{"node_address":"02a0c9000101"},
        {"node_address":"02a0c9000101"},{"end":true}]}}}]})";
}

using BarKinds = MachineLibrary;

TEST_F(BarKinds, SixteenBitDecodersAndMaskBit0ClearThroughEveryExport) {
    struct Case {
        const char* bar;
        uint32_t value;   // the register as found, and again after every export
        uint32_t base;    // as the probe reports it: four low bits clear
        uint32_t length;  // from the lowest mask bit at or above 2, or at or above 4
        const char* phy;  // the hardware answers only where its registers are decoded
    };
    const Case cases[] = {
        {R"({"io":"0x1000","size":16,"decode_16":true})", 0x1001, 0x1000, 16, "1"},
        {R"({"io":"0xFF00","size":256,"decode_16":true})", 0xFF01, 0xFF00, 256, "1"},
        {R"({"io":"0x1000","size":16,"size_mask_bit0_clear":true})", 0x1001, 0x1000, 16, "1"},
        {R"({"io":"0x1040","size":64,"size_mask_bit0_clear":true})", 0x1041, 0x1040, 64, "1"},
        {R"({"io":"0x1004","size":4,"size_mask_bit0_clear":true})", 0x1005, 0x1000, 16, "99"},
        {R"({"io":"0x1008","size":8,"size_mask_bit0_clear":true})", 0x1009, 0x1000, 16, "99"},
        {R"({"io":"0x1020","size":32,"decode_16":true,"size_mask_bit0_clear":true})", 0x1021,
         0x1020, 32, "1"},
        // The ordinary registers the two kinds differ from.
        {R"({"io":"0x1004","size":4})", 0x1005, 0x1000, 4, "99"},
        {R"({"io":"0x1000","size":16})", 0x1001, 0x1000, 16, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar);
        Start(Adapter(c.bar));
        auto bar0 = [&] { return machine->PciFunction(0, 8, 0)->Read(0x10, 4); };
        ASSERT_EQ(bar0(), c.value);

        EXPECT_EQ(FindAdapter(), R"({"{""0"",""8"",""Velmar3P"",""5"","")" +
                                     std::to_string(c.base) + R"("","")" +
                                     std::to_string(c.length) + R"("",""9""}"})");
        EXPECT_EQ(bar0(), c.value);
        EXPECT_EQ(machine->stats().config_writes, 2u) << "all ones, then the value again";

        uint32_t count = 0;
        std::vector<PciCardRecord> records(2);
        lib().FindPciCards(&count, records.data());
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(records[0].IoBase, c.base);
        EXPECT_EQ(records[0].IoLength, c.length);
        EXPECT_EQ(bar0(), c.value);

        std::string base = std::to_string(c.base);
        char name[] = "", bus[] = "0", type[] = "5", slot[] = "8";
        char* args[] = {name, bus, type, slot, base.data()};
        char* text = nullptr;
        ASSERT_EQ(lib().GetPhy(5, args, &text), 1);
        EXPECT_STREQ(text, c.phy);
        EXPECT_EQ(bar0(), c.value);
        ASSERT_TRUE(library.Unload());
    }
}

// The header type's multi-function bit is never consulted: functions 1 to 7 are read as
// long as each one before them answered, whatever function 0's bit says.
TEST_F(BarKinds, MultiFunctionBitIsNotConsulted) {
    struct Case {
        const char* what;
        const char* headerType;  // raw byte 0x0E of function 0, or none (the machine's own)
        bool second;             // an adapter at function 1
        int listed;
        uint64_t reads;
    };
    const Case cases[] = {
        {"two functions, the bit set", nullptr, true, 2, 1030},
        {"two functions, the bit clear", R"("0x00")", true, 2, 1030},
        {"one function, the bit set", R"("0x80")", false, 1, 1027},
        {"one function, the bit clear", nullptr, false, 1, 1027},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string json = R"({"pci":[{"bus":0,"device":3,"function":0,"vendor_id":"0x1E5A",
          "device_id":"0xC230","bars":[{"io":"0x1000","size":16}])";
        if (c.headerType) {
            json += R"(,"config":{"0x0E":)" + std::string(c.headerType) + "}";
        }
        json += "}";
        if (c.second) {
            json += R"(,{"bus":0,"device":3,"function":1,"vendor_id":"0x1E5A",
              "device_id":"0xC230","bars":[{"io":"0x1100","size":16}]})";
        }
        Start(json + "]}");
        const uint32_t bit = machine->PciFunction(0, 3, 0)->Read(0x0E, 1) & 0x80;
        EXPECT_EQ(bit != 0, c.headerType ? c.headerType[3] == '8' : c.second);

        const std::string text = FindAdapter();
        EXPECT_EQ(std::count(text.begin(), text.end(), '{') - 1, c.listed) << text;
        EXPECT_EQ(machine->stats().config_reads, c.reads);
        uint32_t count = 0;
        std::vector<PciCardRecord> records(4);
        lib().FindPciCards(&count, records.data());
        EXPECT_EQ(count, static_cast<uint32_t>(c.listed));
        ASSERT_TRUE(library.Unload());
    }
}

}  // namespace
