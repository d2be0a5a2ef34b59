// What each export costs in port accesses, configuration requests and DOS name calls, as
// the cost table (tests/costs/exact_costs.txt) gives it: growth with the machine, the cost
// of a hardware probe through GetPhy, and a second call costing what the first did, less
// the device open.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "description/machine_file.h"
#include "tests/support/exact_costs.h"
#include "tests/support/machine_library.h"

namespace {

using testing_support::ExactCost;
using testing_support::ExactCosts;
using testing_support::MachineLibrary;

struct Cost {
    uint64_t portReads, portWrites, configReads, configWrites, dosDefines, dosRemoves, deviceOpens;
    bool operator==(const Cost&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cost& c) {
    return out << "{ports " << c.portReads << "R " << c.portWrites << "W, config " << c.configReads
               << "R " << c.configWrites << "W, dos " << c.dosDefines << "+" << c.dosRemoves
               << ", opens " << c.deviceOpens << "}";
}

Cost Counted(const sim::Machine& m) {
    const sim::Stats& s = m.stats();
    return {s.port_reads,  s.port_writes, s.config_reads, s.config_writes,
            s.dos_defines, s.dos_removes, s.device_opens};
}

Cost operator-(const Cost& a, const Cost& b) {
    return {a.portReads - b.portReads,     a.portWrites - b.portWrites,
            a.configReads - b.configReads, a.configWrites - b.configWrites,
            a.dosDefines - b.dosDefines,   a.dosRemoves - b.dosRemoves,
            a.deviceOpens - b.deviceOpens};
}

// Function 0 of the first n device numbers is an adapter of model 0xC220 decoding I/O
// through register 0; no function 1.
sim::MachineConfig Populated(uint32_t n) {
    sim::MachineConfig config;
    for (uint32_t k = 0; k < n; ++k) {
        sim::PciFunctionConfig f;
        f.bus = static_cast<uint8_t>(k / 32);
        f.device = static_cast<uint8_t>(k % 32);
        f.vendorId = 0x1E5A;
        f.deviceId = 0xC220;
        f.bars.push_back(sim::BarConfig{true, 0x1000 + 0x10 * (k % 32), 16, false});
        config.pci.push_back(f);
    }
    return config;
}

// The probed model 0xB110 with every EEPROM item the layer reads (the layout of the core
// tests' standard image) and a PHY 0x40005010 at management address 1.
constexpr char kProbed[] = R"({"pci": [{
  "bus": 0, "device": 4, "function": 0, "vendor_id": "0x1E5A", "device_id": "0xB110",
  "bars": [{"io": "0x1000", "size": 16}],
  "adapter": {"revision": "0x20",
    "eeprom": {"items": [
      {"config_area": [{"config": [17, 34, 51, 68]}, {"checksum": "auto"}, {"end": true}]},
      {"end": true}, {"at": "0x80"},
      {"node_address": "02a0c9000401"}, {"node_address": "02a0c9000401"},
      {"node_address": "02a0c9000401"},
      {"node_address": "02a0c9000401", "reversed": true},
      {"node_address": "02a0c9000401", "reversed": true},
      {"end": true}]},
    "phys": [{"address": 1, "id": "0x40005010", "status": "0x7809"}]}},
  {"bus": 0, "device": 5, "function": 0, "vendor_id": "0x1E5A", "device_id": "0xC220",
   "bars": [{"io": "0x1100", "size": 16}]}
]})";

// AdapterInit on that adapter (tests/native/hw): EEPROM 137 bytes of 482 accesses, revision 2,
// ControllerReset 21781, discovery of the PHY at 1: 2508.
const uint64_t kInitAccesses = ExactCost("init.standard", "accesses");
const uint64_t kInitReads = ExactCost("init.standard", "reads");
// The driver scan without drivers: 40 definitions, 40 removals, 40 failed opens.
const uint64_t kInstances = ExactCost("getphy.driver_scan", "defines");

std::string SampleMachinePath() {
    std::string here = __FILE__;  // tests/native/setup/cost_table_test.cpp
    for (int i = 0; i < 4; ++i) {
        here.erase(here.find_last_of('/'));
    }
    return here + "/tool/sample_machine.json";
}

class CostTable : public MachineLibrary {
  protected:
    void StartWith(const sim::MachineConfig& config) {
        machine = std::make_unique<sim::Machine>(config);
        Load();
    }

    template <typename Call>
    Cost Measure(Call&& call) {
        const Cost before = Counted(*machine);
        call();
        return Counted(*machine) - before;
    }

    Cost FindAdapterCost() {
        return Measure([&] { FindAdapter(); });
    }
    Cost FindPciCardsCost() {
        return Measure([&] {
            uint32_t count = 0;
            records.resize(32 * 32 * 8);
            lib().FindPciCards(&count, records.data());
        });
    }
    Cost GetPhyCost(std::vector<std::string> args, std::string* answer = nullptr) {
        return Measure([&] {
            std::vector<char*> argv;
            for (std::string& a : args) {
                argv.push_back(a.data());
            }
            char* text = nullptr;
            EXPECT_EQ(lib().GetPhy(static_cast<uint32_t>(argv.size()), argv.data(), &text), 1);
            if (answer != nullptr && text != nullptr) {
                *answer = text;
            }
        });
    }

    std::vector<PciCardRecord> records;
};

TEST_F(CostTable, ScansGrowByAFixedCostPerPopulatedDeviceNumber) {
    // Per populated device number with one adapter function: its header, the absent
    // function 1 after it, and the probe of register 0 (read, write, read, write).
    // FindAdapter: 1024 + 5n requests; FindPciCards: two passes, 2048 + 6n (the probe in
    // the adapter pass only).  The first call of a load also opens the detection device.
    const auto growth = [](const char* figure) { return ExactCost("scan.growth", figure); };
    const std::vector<uint64_t> sizes = ExactCosts("scan.growth", "n");
    ASSERT_FALSE(sizes.empty());
    for (const uint64_t n : sizes) {
        StartWith(Populated(static_cast<uint32_t>(n)));
        const Cost findAdapter = FindAdapterCost();
        EXPECT_EQ(findAdapter, (Cost{0, 0, growth("fa_reads") + growth("fa_reads_per_n") * n,
                                     growth("fa_writes_per_n") * n, 0, 0, 1}))
            << n;
        EXPECT_EQ(findAdapter.configReads + findAdapter.configWrites,
                  growth("fa") + growth("fa_per_n") * n)
            << n;
        const Cost findPciCards = FindPciCardsCost();
        EXPECT_EQ(findPciCards, (Cost{0, 0, growth("fc_reads") + growth("fc_reads_per_n") * n,
                                      growth("fc_writes_per_n") * n, 0, 0, 0}))
            << n;
        EXPECT_EQ(findPciCards.configReads + findPciCards.configWrites,
                  growth("fc") + growth("fc_per_n") * n)
            << n;
        if (n == 0) {
            EXPECT_EQ(findAdapter.configReads, ExactCost("scan.empty", "find_adapter"));
            EXPECT_EQ(findPciCards.configReads, ExactCost("scan.empty", "find_pci_cards"));
        }
        if (n == 32 * 32) {
            EXPECT_EQ(findAdapter.configReads + findAdapter.configWrites,
                      ExactCost("scan.full", "find_adapter"));
            EXPECT_EQ(findPciCards.configReads + findPciCards.configWrites,
                      ExactCost("scan.full", "find_pci_cards"));
        }
        const Cost getPhy = GetPhyCost({"", "0", "5", "0", "4096"});
        if (n > 0) {
            // One header read whatever the machine's size, then the revision read.
            EXPECT_EQ(getPhy, (Cost{1, 1, 1, 0, kInstances, kInstances, 0})) << n;
            EXPECT_EQ(getPhy.portReads + getPhy.portWrites,
                      ExactCost("getphy.table_model", "accesses"));
            EXPECT_EQ(getPhy.configReads, ExactCost("getphy.table_model", "config_reads"));
            EXPECT_EQ(getPhy.dosRemoves, ExactCost("getphy.driver_scan", "removes"));
        }
        ASSERT_TRUE(library.Unload());
    }
}

TEST_F(CostTable, LaterCallsCostTheFirstLessTheDeviceOpen) {
    Start(kProbed);
    const Cost first = FindAdapterCost();
    const Cost second = FindAdapterCost();
    EXPECT_EQ(first.deviceOpens, 1u);
    EXPECT_EQ(second, first - (Cost{0, 0, 0, 0, 0, 0, 1}));

    const std::vector<std::string> args = {"", "0", "5", "4", "4096"};
    const Cost probe = GetPhyCost(args);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetPhyCost(args), probe) << "call " << i + 2;
    }
}

TEST_F(CostTable, GetPhyOfAProbedAdapter) {
    Start(kProbed);
    std::string answer;
    // Header read, the probe of register 0, AdapterInit, the pair query's revision read.
    EXPECT_EQ(
        GetPhyCost({"", "0", "5", "4", "4096"}, &answer),
        (Cost{kInitReads + 1, kInitAccesses - kInitReads + 1, 3, 2, kInstances, kInstances, 1}));
    EXPECT_EQ(answer, "1");
    EXPECT_EQ(kInitAccesses + 2, ExactCost("getphy.probed", "accesses"));
    EXPECT_EQ(3u, ExactCost("getphy.probed", "config_reads"));
    EXPECT_EQ(2u, ExactCost("getphy.probed", "config_writes"));

    // A pair: the table model as primary, the probed one as backup; two detections.
    PhyPairResult result = {};
    const Cost pair = Measure(
        [&] { EXPECT_EQ(lib().GetPhyPairs2("", 0, 5, 5, 0x1100, 0, 5, 4, 0x1000, &result), 1u); });
    EXPECT_EQ(pair, (Cost{1 + kInitReads + 1, 1 + kInitAccesses - kInitReads + 1, 1 + 3, 2,
                          kInstances, kInstances, 0}));
    EXPECT_EQ(pair.portReads + pair.portWrites, ExactCost("getphy.pair", "primary_accesses") +
                                                    ExactCost("getphy.pair", "backup_accesses"));
    EXPECT_EQ(
        pair.configReads + pair.configWrites,
        ExactCost("getphy.pair", "primary_requests") + ExactCost("getphy.pair", "backup_requests"));
    EXPECT_EQ(result.PrimaryPhy, 6u);
    EXPECT_EQ(result.BackupPhy, 1u);
}

TEST_F(CostTable, TheSampleMachine) {
    sim::MachineConfig config;
    std::string error;
    ASSERT_TRUE(description::LoadMachineFile(SampleMachinePath(), config, error)) << error;
    StartWith(config);
    // Eight device numbers answer (device 8 with two functions): 1024 + 7 + 2 header reads;
    // eight adapters probe register 0.  The card listing reads the headers twice and also
    // probes the bridge at device 5.
    const auto sample = [](const char* figure) { return ExactCost("scan.sample", figure); };
    EXPECT_EQ(sample("fa_reads"), 1033u + 8 * 2);
    EXPECT_EQ(sample("fc_reads"), 2 * 1033u + 2 + 8 * 2);
    EXPECT_EQ(FindAdapterCost(), (Cost{0, 0, sample("fa_reads"), sample("fa_writes"), 0, 0, 1}));
    EXPECT_EQ(FindPciCardsCost(), (Cost{0, 0, sample("fc_reads"), sample("fc_writes"), 0, 0, 0}));

    // Driver instance 1 answers with a record that describes neither adapter: one more
    // open, and the hardware is asked.
    struct Case {
        std::vector<std::string> args;
        uint64_t accesses;
        uint64_t configs;
        const char* answer;
        const char* row;
    };
    const Case cases[] = {
        // 0xB110 at device 6, revision 0x10: two plain and one reversed copy (41 + 30 bytes),
        // checksum 30, configuration item 7: 108 bytes; reset 21779; PHY at 1: 2508.
        {{"", "0", "5", "6", "4864"},
         ExactCost("getphy.sample", "eeprom_bytes") * 482 + 2 +
             ExactCost("getphy.sample", "reset") + 2508 + 2,
         ExactCost("getphy.sample", "requests"),
         "1",
         "getphy.sample"},
        // EISA slot 3, revision 0x23: three plain copies and none reversed (51 + 10 bytes),
        // 30, 7: 98 bytes; reset with the EISA byte 21782; National PHY at 4:
        // 4 + 4 x 602 + 634 + 2 x 634 + 634 + 672 = 5620.
        {{"", "0", "2", "3"}, 98 * 482 + 2 + 21782 + 5620 + 2, 0, "4", "getphy.eisa"},
    };
    for (const Case& c : cases) {
        std::string answer;
        const Cost cost = GetPhyCost(c.args, &answer);
        EXPECT_EQ(cost.portReads + cost.portWrites, c.accesses) << c.args[3];
        EXPECT_EQ(cost.configReads + cost.configWrites, c.configs) << c.args[3];
        EXPECT_EQ(cost.dosDefines, kInstances);
        EXPECT_EQ(cost.dosRemoves, kInstances);
        EXPECT_EQ(answer, c.answer) << c.args[3];
        EXPECT_EQ(c.accesses, ExactCost(c.row, "accesses")) << c.row;
    }
}

}  // namespace
