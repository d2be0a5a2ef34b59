// PCI-to-PCI bridges: which configuration requests and port accesses cross them, read from
// their registers as they stand, and the I/O windows firmware gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "description/machine_file.h"
#include "sim/machine.h"
#include "sim/pci_bridge.h"
#include "sim_bench.h"

namespace {

using sim_test::kPci;

constexpr uint32_t kConfigRead = 0x220041;
constexpr uint32_t kConfigWrite = 0x220045;

sim::MachineConfig Parse(const std::string& text) {
    sim::MachineConfig config;
    std::string error;
    EXPECT_TRUE(description::ParseMachine(text, "m.json", config, error)) << error;
    return config;
}

std::string Bridge(int bus, int device, int secondary, const std::string& more = "") {
    return R"({"bus":)" + std::to_string(bus) + R"(,"device":)" + std::to_string(device) +
           R"(,"function":0,"vendor_id":"0x1014","device_id":"0x0022","header_type":1,)" +
           R"("secondary_bus":)" + std::to_string(secondary) + (more.empty() ? "" : ",") + more +
           "}";
}

std::string Adapter(int bus, int device, const std::string& base, int revision = 0x31) {
    return R"({"bus":)" + std::to_string(bus) + R"(,"device":)" + std::to_string(device) +
           R"(,"function":0,"vendor_id":"0x1E5A","device_id":"0xB110","bars":[{"io":")" + base +
           R"(","size":16}],"adapter":{"revision":)" + std::to_string(revision) + "}}";
}

std::string Machine(const std::vector<std::string>& functions) {
    std::string pci;
    for (const std::string& f : functions) {
        pci += (pci.empty() ? "" : ",") + f;
    }
    return R"({"pci":[)" + pci + "]}";
}

// A byte of the adapter's I/O range: its host registers and data window read something
// other than all ones only where a controller decodes them.
bool Decodes(sim::Machine& m, uint32_t bus, uint32_t port) {
    uint32_t v = 0;
    m.ReadPort(kPci, bus, port, 1, &v);
    return v != 0xFF;
}

uint32_t RevisionAt(sim::Machine& m, uint32_t bus, uint32_t base) {
    m.WritePort(kPci, bus, base + 0x08, 2, 0x0C);
    uint32_t v = 0;
    m.ReadPort(kPci, bus, base + 0x0C, 1, &v);
    return v;
}

void* Open(sim::Machine& m) {
    return m.CreateFileA("\\\\.\\NetDTect", 0xC0000000, 3, nullptr, 1, 0x40000080, nullptr);
}

// The bytes a 4-byte read of the function's IDs moves, and what it reads.
struct Read {
    uint32_t moved;
    uint32_t value;
};
Read ReadIds(sim::Machine& m, void* h, uint32_t bus, uint32_t slot) {
    uint32_t request[4] = {bus, slot, 0, 4};
    uint32_t value = 0xABABABAB, returned = 0;
    EXPECT_TRUE(m.DeviceIoControl(h, kConfigRead, request, 16, &value, 4, &returned, nullptr));
    return {returned, value};
}

bool ConfigWrite(sim::Machine& m, void* h, uint32_t bus, uint32_t slot, uint32_t offset,
                 uint32_t length, uint32_t value) {
    uint32_t request[4] = {bus, slot, offset, length};
    uint32_t returned = 0;
    return m.DeviceIoControl(h, kConfigWrite, request, 16, &value, length, &returned, nullptr) &&
           returned == length;
}

// A port access crosses a bridge only with its I/O space enable set and the port in its
// window; memory space and bus master enable play no part.  The window comes from the
// file's keys or from raw bytes over its registers, 16 or 32 bits wide.  Both the routing
// table and decoding afresh answer each case.
TEST(BridgeIo, PortsCrossOnlyWithIoEnableAndInsideTheWindow) {
    struct Case {
        const char* what;
        std::string bridge;  // keys of the bridge on bus 0 with secondary bus 1
        std::string base;    // the adapter's I/O base on bus 1
        bool decoded;
    };
    const std::string window = R"("io_window":{"base":"0x2000","limit":"0x3FFF"})";
    const Case cases[] = {
        {"I/O only", R"("command":"0x0001",)" + window, "0x2800", true},
        {"I/O and memory", R"("command":"0x0003",)" + window, "0x2800", true},
        {"I/O and bus master", R"("command":"0x0005",)" + window, "0x2800", true},
        {"all three", R"("command":"0x0007",)" + window, "0x2800", true},
        {"memory only", R"("command":"0x0002",)" + window, "0x2800", false},
        {"memory and bus master", R"("command":"0x0006",)" + window, "0x2800", false},
        {"none", R"("command":"0x0000",)" + window, "0x2800", false},
        {"at the window's base", window, "0x2000", true},
        {"just below its base", window, "0x1FF0", false},
        {"the last 16 ports of its limit block", window, "0x3FF0", true},
        {"just past its limit", window, "0x4000", false},
        {"a window of one block", R"("io_window":{"base":"0x3000","limit":"0x3FFF"})", "0x3FF0",
         true},
        {"closed", R"("io_window":"closed")", "0x2800", false},
        {"base above limit", R"("io_window":{"base":"0x3000","limit":"0x2FFF"})", "0x2800", false},
        {"16-bit: nothing above 0xFFFF", R"("io_window":{"base":"0xF000","limit":"0xFFFF"})",
         "0x1F000", false},
        {"32-bit above 0xFFFF", R"("io_window":{"base":"0x12000","limit":"0x12FFF"})", "0x12000",
         true},
        {"32-bit: the upper halves count", R"("io_window":{"base":"0x12000","limit":"0x12FFF"})",
         "0x2000", false},
        {"32-bit, limit in the next 64 KiB", R"("io_window":{"base":"0xF000","limit":"0x10FFF"})",
         "0x10FF0", true},
        {"raw bytes: command memory only", R"("config":{"0x04":2},)" + window, "0x2800", false},
        {"raw bytes: the window", R"("config":{"0x1C":"0x50","0x1D":"0x50"})", "0x5000", true},
        {"raw bytes: the window misses", R"("config":{"0x1C":"0x50","0x1D":"0x50"})", "0x2800",
         false},
        {"raw bytes: 32-bit with upper halves",
         R"("config":{"0x1C":"0x21","0x1D":"0x21","0x30":1,"0x32":1})", "0x12000", true},
        {"raw bytes: 32-bit, not the lower 64 KiB",
         R"("config":{"0x1C":"0x21","0x1D":"0x21","0x30":1,"0x32":1})", "0x2000", false},
        {"raw bytes: upper halves of a 16-bit window ignored",
         R"("config":{"0x1C":"0x20","0x1D":"0x20","0x30":1,"0x32":1})", "0x2000", true},
    };
    for (const Case& c : cases) {
        const std::string text = Machine({Bridge(0, 1, 1, c.bridge), Adapter(1, 0, c.base)});
        sim::Machine table(Parse(text));
        sim::Machine live(Parse(text));
        ASSERT_NE(live.PciFunction(1, 0, 0), nullptr);  // from here on it decodes afresh
        const uint32_t base = static_cast<uint32_t>(std::stoul(c.base, nullptr, 16));
        for (sim::Machine* m : {&table, &live}) {
            for (uint32_t port : {base, base + 0xF}) {
                EXPECT_EQ(Decodes(*m, 1, port), c.decoded)
                    << c.what << ": port " << std::hex << port
                    << (m == &live ? " decoded afresh" : " by the table");
            }
        }
    }
}

// One bridge's own rule, port by port: both ends of the window cross, the ports beside it
// do not, and nothing crosses with I/O space enable off.
TEST(BridgeIo, TheWindowsFirstAndLastPortsCross) {
    sim::PciFunctionConfig f;
    f.vendorId = 0x1014;
    f.deviceId = 0x0022;
    f.headerType = 1;
    f.secondaryBus = 1;
    f.ioWindow = sim::IoWindowConfig{0x2000, 0x3FFF};
    sim::ConfigSpace bridge(f);
    const struct {
        uint32_t port;
        bool crosses;
    } cases[] = {{0x1FFF, false}, {0x2000, true}, {0x3000, true}, {0x3FFF, true}, {0x4000, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(sim::bridge::ForwardsIo(bridge, c.port), c.crosses) << std::hex << c.port;
    }
    f.command = 0x0006;
    EXPECT_FALSE(sim::bridge::ForwardsIo(sim::ConfigSpace(f), 0x2000));
}

// Behind two bridges a port must cross both; the adapter between them needs only the first.
TEST(BridgeIo, EveryBridgeOnThePathMustForward) {
    struct Case {
        const char* what;
        std::string outer, inner;
        bool behind, between;  // the adapters on bus 2 and bus 1 answer
    };
    const Case cases[] = {
        {"both forward", R"("subordinate_bus":2)", "", true, true},
        {"outer I/O off", R"("subordinate_bus":2,"command":"0x0006")", "", false, false},
        {"inner I/O off", R"("subordinate_bus":2)", R"("command":"0x0002")", false, true},
        {"outer window misses",
         R"("subordinate_bus":2,"io_window":{"base":"0x6000","limit":"0x6FFF"})", "", false, false},
        {"inner window misses", R"("subordinate_bus":2)",
         R"("io_window":{"base":"0x6000","limit":"0x6FFF"})", false, true},
    };
    for (const Case& c : cases) {
        sim::Machine m(Parse(Machine({Bridge(0, 1, 1, c.outer), Bridge(1, 3, 2, c.inner),
                                      Adapter(2, 0, "0x5000"), Adapter(1, 4, "0x4000", 0x32)})));
        EXPECT_EQ(RevisionAt(m, 2, 0x5000), c.behind ? 0x31u : 0xFFu) << c.what;
        EXPECT_EQ(RevisionAt(m, 1, 0x4000), c.between ? 0x32u : 0xFFu) << c.what;
    }
}

// An I/O BAR larger than a window crosses only where the window lies, decided port by
// port: its registers answer where the window covers its start, and not where it does not.
TEST(BridgeIo, AWindowCutsALargerRange) {
    for (const char* limit : {"0x2FFF", "0x3FFF"}) {
        const std::string base = limit[2] == '2' ? "0x2000" : "0x3000";
        sim::MachineConfig c = Parse(Machine({Bridge(
            0, 1, 1, R"("io_window":{"base":")" + base + R"(","limit":")" + limit + R"("})")}));
        sim::PciFunctionConfig f = sim_test::AdapterFunction(0);
        f.bus = 1;
        f.bars = {sim::BarConfig{true, 0x2000, 0x2000, false}};  // 0x2000-0x3FFF
        c.pci.push_back(f);
        sim::Machine m(c);
        EXPECT_EQ(Decodes(m, 1, 0x2000), base == "0x2000") << "window from " << base;
        EXPECT_EQ(Decodes(m, 1, 0x200F), base == "0x2000") << "window from " << base;
    }
}

// Configuration requests travel down from a root bus through the bridges whose
// secondary..subordinate range claims their bus, whatever their command registers say.
// Where none on a root bus claims it the bus does not exist (nothing moves); where a
// bridge claimed it but none on the bus below takes it further, it ends in a master abort
// there: an empty slot (the vendor ID, 2 bytes).
TEST(BridgeConfig, RequestsReachABusOnlyThroughTheBridgesThatClaimIt) {
    // 00:01.0 forwards 1-4 with its command register 0; behind it 01:02.0 forwards 2-2
    // and 01:03.0 3-3.  Bus 4 lies in the range but has no bridge to it; 00:05.0 names bus
    // 5 but its range is empty; bus 9 lies in no range: a root bus of its own.
    const std::string text = Machine({
        Bridge(0, 1, 1, R"("subordinate_bus":4,"command":0)"),
        Bridge(1, 2, 2, R"("command":"0x0002")"),
        Bridge(1, 3, 3),
        Bridge(0, 5, 5, R"("subordinate_bus":4)"),
        Adapter(1, 0, "0x4000"),
        Adapter(2, 0, "0x5000"),
        Adapter(3, 7, "0x5100"),
        Adapter(4, 0, "0x5200"),
        Adapter(9, 0, "0x5400"),
    });
    struct Case {
        const char* what;
        uint32_t bus, slot, moved;
        uint32_t value;
    };
    const uint32_t adapter = 0xB1101E5A, empty = 0xABABFFFF, none = 0xABABABAB;
    const Case cases[] = {
        {"bus 1, the outer bridge's secondary", 1, 0, 4, adapter},
        {"bus 2, through both bridges", 2, 0, 4, adapter},
        {"bus 3, through the other inner bridge", 3, 7, 4, adapter},
        {"an empty slot of bus 3", 3, 6, 2, empty},
        {"bus 4: claimed, no bridge below takes it", 4, 0, 2, empty},
        {"bus 5: only a bridge with an empty range names it", 5, 0, 0, none},
        {"bus 7: no bridge claims it", 7, 0, 0, none},
        {"bus 9: a root bus", 9, 0, 4, adapter},
    };
    sim::Machine m(Parse(text));
    void* h = Open(m);
    for (const Case& c : cases) {
        const Read r = ReadIds(m, h, c.bus, c.slot);
        EXPECT_EQ(r.moved, c.moved) << c.what;
        EXPECT_EQ(r.value, c.value) << c.what;
    }
}

// The bus numbers are read as they stand: renumbering a bridge moves what lies behind it,
// a bridge that names a bus above it on its own bus does not loop, and raw bytes count.
TEST(BridgeConfig, FollowsTheLiveBusNumbers) {
    sim::Machine m(Parse(Machine(
        {Bridge(0, 1, 1, R"("subordinate_bus":2)"), Bridge(1, 2, 2), Adapter(2, 0, "0x5000")})));
    void* h = Open(m);
    const uint32_t inner = 2;
    EXPECT_EQ(ReadIds(m, h, 2, 0).moved, 4u);
    ASSERT_TRUE(ConfigWrite(m, h, 0, 1, 0x1A, 1, 1));  // the outer bridge forwards bus 1 only
    EXPECT_EQ(ReadIds(m, h, 2, 0).moved, 0u);
    ASSERT_TRUE(ConfigWrite(m, h, 0, 1, 0x1A, 1, 2));
    EXPECT_EQ(ReadIds(m, h, 2, 0).moved, 4u);
    ASSERT_TRUE(ConfigWrite(m, h, 1, inner, 0x19, 1, 1));  // the inner one points at its own bus
    EXPECT_EQ(ReadIds(m, h, 2, 0).moved, 2u);
    ASSERT_TRUE(ConfigWrite(m, h, 1, inner, 0x19, 1, 2));
    EXPECT_EQ(ReadIds(m, h, 2, 0).moved, 4u);

    // The same machine with the outer bridge's subordinate bus laid over by a raw byte.
    sim::Machine raw(Parse(Machine(
        {Bridge(0, 1, 1, R"("config":{"0x1A":1})"), Bridge(1, 2, 2), Adapter(2, 0, "0x5000")})));
    void* rh = Open(raw);
    EXPECT_EQ(ReadIds(raw, rh, 2, 0).moved, 0u);
    EXPECT_EQ(RevisionAt(raw, 2, 0x5000), 0xFFu) << "no port access reaches it either";
}

// Firmware gives a bridge without a window the smallest one that covers every I/O BAR on
// its buses, 32 bits wide when one lies above 0xFFFF; a bridge with nothing behind it gets
// a closed one.  Raw bytes lie over what firmware wrote.
TEST(BridgeFirmware, WindowsCoverTheIoBarsBehindTheBridge) {
    struct Case {
        const char* what;
        std::vector<std::string> functions;
        uint32_t bridgeBus, bridgeSlot;
        uint32_t ioBaseLimit;  // dword 0x1C: base, limit (the status word is 0)
        uint32_t upper;        // dword 0x30
    };
    const Case cases[] = {
        {"one adapter", {Bridge(0, 1, 1), Adapter(1, 0, "0x5010")}, 0, 1, 0x5050, 0},
        {"two buses, bridge BAR included",
         {Bridge(0, 1, 1, R"("subordinate_bus":2)"),
          Bridge(1, 0, 2, R"("bars":[{"io":"0x4000","size":16}])"), Adapter(2, 0, "0x6100"),
          Adapter(0, 2, "0x9000")},
         0,
         1,
         0x6040,
         0},
        {"the inner bridge of those",
         {Bridge(0, 1, 1, R"("subordinate_bus":2)"),
          Bridge(1, 0, 2, R"("bars":[{"io":"0x4000","size":16}])"), Adapter(2, 0, "0x6100")},
         1,
         0,
         0x6060,
         0},
        {"nothing behind it", {Bridge(0, 1, 1), Adapter(0, 2, "0x5000")}, 0, 1, 0x00F0, 0},
        {"above 0xFFFF",
         {Bridge(0, 1, 1), Adapter(1, 0, "0xF000"), Adapter(1, 1, "0x21000")},
         0,
         1,
         0x11F1,
         0x00020000},
        {"16 bits, as the file says",
         {Bridge(0, 1, 1, R"("io_addressing":16)"), Adapter(1, 0, "0xF000"),
          Adapter(1, 1, "0x21000")},
         0,
         1,
         0xF0F0,
         0},
        {"32 bits, as the file says",
         {Bridge(0, 1, 1, R"("io_addressing":32)"), Adapter(1, 0, "0x3000")},
         0,
         1,
         0x3131,
         0},
        {"raw bytes over it",
         {Bridge(0, 1, 1, R"("config":{"0x1D":"0x70"})"), Adapter(1, 0, "0x5010")},
         0,
         1,
         0x7050,
         0},
        {"given in the file",
         {Bridge(0, 1, 1, R"("io_window":{"base":"0x8000","limit":"0xAFFF"})"),
          Adapter(1, 0, "0x5010")},
         0,
         1,
         0xA080,
         0},
    };
    for (const Case& c : cases) {
        sim::Machine m(Parse(Machine(c.functions)));
        const sim::ConfigSpace* bridge = m.PciFunction(c.bridgeBus, c.bridgeSlot, 0);
        ASSERT_NE(bridge, nullptr) << c.what;
        EXPECT_EQ(bridge->Read(0x1C, 4), c.ioBaseLimit) << c.what;
        EXPECT_EQ(bridge->Read(0x30, 4), c.upper) << c.what;
    }
}

// The old machines' adapters behind a bridge stay reachable without a window in the file.
TEST(BridgeFirmware, AnAdapterBehindABridgeAnswersWithoutAWindowInTheFile) {
    sim::Machine m(Parse(Machine({Bridge(0, 1, 1, R"("command":"0x0007")"), Adapter(1, 0, "0x5000"),
                                  Adapter(1, 1, "0x21000", 0x32)})));
    EXPECT_EQ(RevisionAt(m, 1, 0x5000), 0x31u);
    EXPECT_EQ(RevisionAt(m, 1, 0x21000), 0x32u);
    const sim::bridge::IoWindow w = sim::bridge::Window(*m.PciFunction(0, 1, 0));
    EXPECT_EQ(w.base, 0x5000u);
    EXPECT_EQ(w.limit, 0x21FFFu);
}

// A write to a bridge's command register, bus numbers, I/O window or its upper halves
// changes which ports reach the adapter behind it, at the next access.
TEST(Bridge, WritesToABridgeAreSeenAtTheNextAccess) {
    sim::MachineConfig config;
    sim::PciFunctionConfig bridge;
    bridge.device = 1;
    bridge.vendorId = 0x1014;
    bridge.deviceId = 0x0022;
    bridge.headerType = 1;
    bridge.secondaryBus = 1;
    bridge.io32 = true;  // window 0x5000-0x5FFF, from firmware
    config.pci.push_back(bridge);
    config.pci.push_back(sim_test::AdapterFunction(0));
    config.pci.back().bus = 1;
    config.pci.back().bars = {sim::BarConfig{true, 0x5000, 16, false}};
    config.pci.back().adapter->revision = 0x31;
    sim::Machine m(config);
    void* device = m.CreateFileA("\\\\.\\NetDTect", 0xC0000000, 3, nullptr, 1, 0x40000080, nullptr);
    ASSERT_NE(device, reinterpret_cast<void*>(~uintptr_t{0}));
    auto revision = [&m] {
        m.WritePort(kPci, 1, 0x5008, 2, 0x0C);
        uint32_t v = 0;
        m.ReadPort(kPci, 1, 0x500C, 1, &v);
        return v;
    };
    struct Case {
        const char* what;
        uint32_t offset, length, value, saved;
    };
    const Case cases[] = {
        {"I/O space enable off", 0x04, 2, 0x0006, 0x0001},
        {"the window moved", 0x1C, 2, 0x6161, 0x5151},
        {"the window's upper halves", 0x30, 4, 0x00010001, 0},
        {"the limit's upper half alone", 0x32, 2, 0xFFFF, 0},  // still covers the adapter
        {"the secondary bus renumbered", 0x19, 1, 2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(revision(), 0x31u) << c.what;
        uint32_t request[4] = {0, 1, c.offset, c.length};
        uint32_t value = c.value, returned = 0;
        ASSERT_TRUE(m.DeviceIoControl(device, kConfigWrite, request, sizeof request, &value,
                                      c.length, &returned, nullptr));
        EXPECT_EQ(revision(), c.offset == 0x32 ? 0x31u : 0xFFu) << c.what;
        value = c.saved;
        ASSERT_TRUE(m.DeviceIoControl(device, kConfigWrite, request, sizeof request, &value,
                                      c.length, &returned, nullptr));
    }
    EXPECT_EQ(revision(), 0x31u);
}

}  // namespace
