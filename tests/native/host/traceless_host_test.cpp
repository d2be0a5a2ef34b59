// The library loaded by a host that offers no trace sink: every export answers and costs
// exactly what it does under a host that takes the trace, and no line reaches the host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/machine_library.h"
#include "velmar3.h"

namespace {

using testing_support::MachineLibrary;

using testing_support::kEeprom;

// A probed model at bus 0, device 8, I/O base 0x1000, revision 0x23, a kind-2 PHY, behind
// a driver instance (the second) that refuses its record.
std::string Machine() {
    return R"({"pci":[{"bus":0,"device":8,"function":0,"vendor_id":"0x1E5A",
      "device_id":"0xB110","command":"0x0007","interrupt_line":10,
      "bars":[{"io":"0x1000","size":16}],
      "adapter":{"revision":"0x23","phys":[{"address":1,"id":"0x40005023",
        "status":"0x7809","control":"0x1000"}],"eeprom":)" +
           std::string(kEeprom) + R"(}}],
      "devices":[{"name":"KelVM32","pair_record":"refuse","phy_pair":"refuse"}]})";
}

using TracelessHost = MachineLibrary;

// Counts as a host that takes the trace sees them (velmar3 --stats on the same machine).
struct Cost {
    uint64_t portReads, portWrites, configReads, configWrites, ioctls, opens, defines, removes;
    bool operator==(const Cost&) const = default;
};

Cost CostOf(const sim::Stats& s) {
    return {s.port_reads, s.port_writes,  s.config_reads, s.config_writes,
            s.ioctls,     s.device_opens, s.dos_defines,  s.dos_removes};
}

TEST_F(TracelessHost, EveryExportAnswersAsUnderATracingHostAndNoLineArrives) {
    ASSERT_EQ(dlsym(RTLD_DEFAULT, "Velmar3HostTrace"), nullptr)
        << "this program must not offer the trace sink";

    struct Step {
        const char* what;
        std::string (*call)(const host::Exports&);
        std::string answer;
        Cost cost;
    };
    // Under a tracing host these calls format 4, 5 and 5 trace lines.
    const Step steps[] = {
        {"FindAdapter",
         [](const host::Exports& lib) {
             char* text = nullptr;
             const int result = lib.FindAdapter(0, nullptr, &text);
             return std::to_string(result) + " " + (text ? text : "(null)");
         },
         R"(1 {"{""0"",""8"",""Velmar3P"",""5"",""4096"",""16"",""10""}"})",
         {0, 0, 1027, 2, 1029, 1, 0, 0}},
        {"GetPhy",
         [](const host::Exports& lib) {
             char device[] = "", bus[] = "0", type[] = "5", slot[] = "8", io[] = "4096";
             char* argv[] = {device, bus, type, slot, io};
             char* text = nullptr;
             const int result = lib.GetPhy(5, argv, &text);
             return std::to_string(result) + " " + (text ? text : "(null)");
         },
         "1 2",
         {18448, 53079, 3, 2, 6, 2, 2, 2}},
        {"GetPhyPairs2",
         [](const host::Exports& lib) {
             PhyPairResult r = {};
             const uint32_t result = lib.GetPhyPairs2("", 0, 5, 8, 0x1000, 0, 0, 0, 0, &r);
             return std::to_string(result) + " " + std::to_string(r.PrimaryPhy) + " " +
                    std::to_string(r.BackupPhy);
         },
         "1 2 99",
         {18448, 53079, 3, 2, 6, 2, 2, 2}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (&step != &steps[0]) {
            ASSERT_TRUE(library.Unload());
            host::Bind(nullptr);
        }
        Start(Machine());
        EXPECT_EQ(step.call(lib()), step.answer);
        EXPECT_EQ(CostOf(machine->stats()), step.cost);
        EXPECT_TRUE(machine->trace().empty()) << machine->trace().front();
    }
}

}  // namespace
