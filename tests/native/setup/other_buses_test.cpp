// Adapters and driver entries away from bus 0, and interrupt lines above 15: what the
// listings report, which driver entry describes which adapter, and which bus the hardware
// probe drives.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/machine_library.h"
#include "velmar3.h"

namespace {

using testing_support::MachineLibrary;

using testing_support::kEeprom;

// A probed model (0xB110) at device 8, I/O base 0x1000 on the given bus, with a PHY of
// the given identifier at address 1.
std::string ProbedAdapter(int busNumber, const char* phyId, const char* revision,
                          int interrupt = 9) {
    return R"({"bus":)" + std::to_string(busNumber) +
           R"(,"device":8,"function":0,"vendor_id":"0x1E5A","device_id":"0xB110",
      "command":"0x0007","interrupt_line":)" +
           std::to_string(interrupt) + R"(,"bars":[{"io":"0x1000","size":16}],
      "adapter":{"revision":")" +
           revision + R"(","phys":[{"address":1,"id":")" + phyId +
           R"(","status":"0x7809","control":"0x1000"}],"eeprom":)" + kEeprom + "}}";
}

constexpr char kKind1[] = "0x40005013";  // classifies as kind 1
constexpr char kKind2[] = "0x40005023";  // classifies as kind 2

using OtherBuses = MachineLibrary;

TEST_F(OtherBuses, InterruptLinesAboveFifteenComeThroughWhole) {
    for (int line : {15, 16, 0x1F, 0x80, 0xFF}) {
        SCOPED_TRACE("interrupt line " + std::to_string(line));
        Start(R"({"pci":[)" + ProbedAdapter(0, kKind1, "0x23", line) + "]}");
        EXPECT_EQ(FindAdapter(),
                  "{\"{\"\"0\"\",\"\"8\"\",\"\"Velmar3P\"\",\"\"5\"\",\"\"4096\"\","
                  "\"\"16\"\",\"\"" +
                      std::to_string(line) + "\"\"}\"}");
        uint32_t count = 0;
        PciCardRecord records[4] = {};
        lib().FindPciCards(&count, records);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(records[0].Interrupt, static_cast<uint32_t>(line));
        EXPECT_TRUE(library.Unload());
        host::Bind(nullptr);
    }
}

// The probe must drive the adapter on its own bus: with a decoy at the same I/O base on
// bus 0, ports routed to the wrong bus answer with the decoy's PHY.
TEST_F(OtherBuses, HardwareProbeDrivesTheAdapterOnItsOwnBus) {
    struct Case {
        const char* what;
        bool decoy;
    };
    const Case cases[] = {{"alone on bus 2", false}, {"decoy on bus 0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bus 2 sits behind a PCI-to-PCI bridge on bus 0.
        std::string pci = R"({"bus":0,"device":3,"function":0,"vendor_id":"0x1014",
          "device_id":"0x0022","command":"0x0007","header_type":1,"secondary_bus":2,
          "bars":[{"io":"0x2000","size":16}]},)" +
                          ProbedAdapter(2, kKind2, "0x23");
        if (c.decoy) {
            pci = ProbedAdapter(0, kKind1, "0x10") + "," + pci;
        }
        Start(R"({"pci":[)" + pci + "]}");
        // A probe of bus 0 first leaves the bus globals at 0.
        if (c.decoy) {
            PhyPairResult first = {};
            ASSERT_EQ(lib().GetPhyPairs2("", 0, 5, 8, 0x1000, 0, 0, 0, 0, &first), 1u);
            EXPECT_EQ(first.PrimaryPhy, VELMAR3_PHY_KIND1);
            EXPECT_EQ(first.PrimaryRevision, 0x10u);
        }
        PhyPairResult r = {};
        ASSERT_EQ(lib().GetPhyPairs2("", 2, 5, 8, 0x1000, 0, 0, 0, 0, &r), 1u);
        EXPECT_EQ(r.PrimaryPhy, VELMAR3_PHY_KIND2);
        EXPECT_EQ(r.PrimaryRevision, 0x23u);
        // The listing names the adapter on bus 2.
        const std::string listed = FindAdapter();
        EXPECT_NE(listed.find("{\"\"2\"\",\"\"8\"\",\"\"Velmar3P\"\""), std::string::npos)
            << listed;
        EXPECT_TRUE(library.Unload());
        host::Bind(nullptr);
    }
}

// One driver instance describes one adapter; the query names an adapter on a bus.  Only
// an entry on the same bus describes it; otherwise the code comes from the hardware.
TEST_F(OtherBuses, DriverEntriesMatchOnlyTheirOwnBus) {
    struct Case {
        const char* what;
        int entryBusType;
        int entryBus;
        uint32_t queryBusType;
        uint32_t queryBus;
        uint32_t querySlot;
        uint32_t queryIoBase;
        uint32_t expected;
    };
    // The hardware gives kind 1 on bus 0 and kind 2 on bus 2; the driver says kind 5.
    const Case cases[] = {
        {"PCI entry bus 2, query bus 2", 5, 2, 5, 2, 8, 0x1000, VELMAR3_PHY_KIND5},
        {"PCI entry bus 2, query bus 0", 5, 2, 5, 0, 8, 0x1000, VELMAR3_PHY_KIND1},
        {"PCI entry bus 0, query bus 2", 5, 0, 5, 2, 8, 0x1000, VELMAR3_PHY_KIND2},
        {"EISA entry bus 1, query bus 1", 2, 1, 2, 1, 3, 0, VELMAR3_PHY_KIND5},
        {"EISA entry bus 1, query bus 0", 2, 1, 2, 0, 3, 0, VELMAR3_PHY_KIND3},
        {"EISA entry bus 1, query slot 4", 2, 1, 2, 1, 4, 0, VELMAR3_PHY_UNDETERMINED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string entry = R"({"bus_type":)" + std::to_string(c.entryBusType) +
                                  R"(,"bus":)" + std::to_string(c.entryBus) +
                                  R"(,"pci_slot":8,"eisa_slot":3,"io_base":4096,"phy":10})";
        Start(R"({"pci":[)" + ProbedAdapter(0, kKind1, "0x23") + "," +
              ProbedAdapter(2, kKind2, "0x23") + R"(],
          "eisa":[{"bus":0,"slot":3,"adapter":{"revision":"0x30","phys":[{"address":1,
            "id":"0x20005C00","status":"0x7809","control":"0x3000"}],"eeprom":)" +
              kEeprom + R"(}}],
          "devices":[{"name":"KelVM31","pair_record":{"p":)" +
              entry + "}}]}");
        PhyPairResult r = {};
        ASSERT_EQ(lib().GetPhyPairs2("", c.queryBus, c.queryBusType, c.querySlot, c.queryIoBase, 0,
                                     0, 0, 0, &r),
                  1u);
        EXPECT_EQ(r.PrimaryPhy, c.expected);
        EXPECT_TRUE(library.Unload());
        host::Bind(nullptr);
    }
}

}  // namespace
