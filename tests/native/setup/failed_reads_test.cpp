// Answers the library gives when the framework or a driver lets it down: a port read that
// fails without storing a value, and a named device's ready-made answer after a driver
// instance refused its record.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/machine_library.h"
#include "velmar3.h"

namespace {

using testing_support::MachineLibrary;

using testing_support::kEeprom;

// A probed model at bus 0, device 8, I/O base 0x1000, revision 0x23, a kind-2 PHY.
std::string ProbedMachine(const std::string& faults) {
    return R"({"pci":[{"bus":0,"device":8,"function":0,"vendor_id":"0x1E5A",
      "device_id":"0xB110","command":"0x0007","bars":[{"io":"0x1000","size":16}],
      "adapter":{"revision":"0x23","phys":[{"address":1,"id":"0x40005023",
        "status":"0x7809","control":"0x1000"}],"eeprom":)" +
           std::string(kEeprom) + "}}]" + faults + "}";
}

using FailedReads = MachineLibrary;

// The revision byte is the query's last port read: when it fails, the library must read
// all ones, not a value of its own making.
TEST_F(FailedReads, FailedPortReadAnswersAllOnes) {
    Start(ProbedMachine(""));
    PhyPairResult clean = {};
    ASSERT_EQ(lib().GetPhyPairs2("", 0, 5, 8, 0x1000, 0, 0, 0, 0, &clean), 1u);
    ASSERT_EQ(clean.PrimaryPhy, VELMAR3_PHY_KIND2);
    ASSERT_EQ(clean.PrimaryRevision, 0x23u);
    const uint64_t reads = machine->stats().port_reads;
    ASSERT_GT(reads, 1u);
    EXPECT_TRUE(library.Unload());
    host::Bind(nullptr);

    Start(ProbedMachine(R"(,"faults":{"port_read_fail_at":)" + std::to_string(reads) + "}"));
    PhyPairResult r = {};
    ASSERT_EQ(lib().GetPhyPairs2("", 0, 5, 8, 0x1000, 0, 0, 0, 0, &r), 1u);
    EXPECT_EQ(r.PrimaryPhy, VELMAR3_PHY_KIND2);
    EXPECT_EQ(r.PrimaryRevision, 0xFFu);
    EXPECT_EQ(machine->stats().port_reads, reads);
}

// Instance 1 refuses its pair record; the named device answers with codes of its own.
// A backup that is named gets its code from the hardware when the device gave 0 or 99;
// the primary's code and an unnamed backup's code stay as the device wrote them.
TEST_F(FailedReads, RefusalRouteReplacesOnlyANamedBackupsMissingCode) {
    struct Case {
        const char* what;
        uint32_t devicePrimary;
        uint32_t deviceBackup;
        bool backupNamed;
        uint32_t primary;
        uint32_t backup;
    };
    const Case cases[] = {
        {"backup 0, named", 0, 0, true, 0, VELMAR3_PHY_MODEL_C250},
        {"backup 99, named", 0, 99, true, 0, VELMAR3_PHY_MODEL_C250},
        {"backup 4, named", 99, 4, true, 99, 4},
        {"backup 0, not named", 4, 0, false, 4, 0},
        {"backup 99, not named", 0, 99, false, 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(R"({"pci":[{"bus":0,"device":9,"function":0,"vendor_id":"0x1E5A",
            "device_id":"0xC250","command":"0x0007","bars":[{"io":"0x1100","size":16}],
            "adapter":{"revision":"0x10"}}],
          "devices":[{"name":"KelVM31","pair_record":"refuse","phy_pair":"refuse"},
            {"name":"VM3Pair","pair_record":"refuse","phy_pair":{"primary_phy":)" +
              std::to_string(c.devicePrimary) + R"(,"backup_phy":)" +
              std::to_string(c.deviceBackup) + "}}]}");
        PhyPairResult r = {};
        const uint32_t backupType = c.backupNamed ? 5 : 0;
        ASSERT_EQ(lib().GetPhyPairs2("VM3Pair", 0, 5, 8, 0x1000, 0, backupType, 9, 0x1100, &r), 1u);
        EXPECT_EQ(r.PrimaryPhy, c.primary);
        EXPECT_EQ(r.BackupPhy, c.backup);
        // A named backup costs one configuration read; nothing else touches the buses.
        EXPECT_EQ(machine->stats().config_reads,
                  c.backupNamed && c.backup != c.deviceBackup ? 1u : 0u);
        EXPECT_EQ(machine->stats().port_reads, 0u);
        EXPECT_TRUE(library.Unload());
        host::Bind(nullptr);
    }
}

}  // namespace
