// Access counts, each counted whatever the call's outcome, and the journal of operating
// system calls with their exact arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim_bench.h"

namespace {

void* const kInvalid = reinterpret_cast<void*>(~uintptr_t{0});

sim::MachineConfig Config() {
    sim::MachineConfig c;
    c.pci.push_back(sim_test::AdapterFunction(5));
    sim::DeviceConfig d;
    d.name = "KelVM31";
    c.devices.push_back(d);
    return c;
}

TEST(Stats, EveryCallCountsWhateverItsOutcome) {
    sim::Machine m(Config());
    uint32_t v = 0;
    m.ReadPort(5, 0, 0x1000, 1, &v);
    m.ReadPort(5, 0, 0x1002, 2, &v);
    m.ReadPort(5, 0, 0x9000, 4, &v);  // undecoded
    m.WritePort(5, 0, 0x1008, 2, 1);
    m.WritePort(2, 7, 0x7000, 1, 1);  // undecoded

    void* d = m.CreateFileA("\\\\.\\NetDTect", 0xC0000000, 3, nullptr, 1, 0x40000080, nullptr);
    m.CreateFileA("\\\\.\\Missing", 0xC0000000, 3, nullptr, 3, 0, nullptr);  // fails
    m.DefineDosDeviceA(1, "T", "\\Device\\KelVM31");
    m.DefineDosDeviceA(1, nullptr, "\\Device\\KelVM31");  // fails
    void* k = m.CreateFileA("\\\\.\\T", 0xC0000000, 3, nullptr, 3, 0, nullptr);
    m.DefineDosDeviceA(3, "T", nullptr);
    m.DefineDosDeviceA(3, "T", nullptr);  // fails: nothing left

    uint8_t block[16] = {}, out[92] = {};
    block[12] = 4;
    uint32_t n = 0;
    m.DeviceIoControl(d, 0x220041, block, 16, out, 4, &n, nullptr);
    m.DeviceIoControl(d, 0x220041, block, 15, out, 4, &n, nullptr);  // fails
    m.DeviceIoControl(d, 0x220045, block, 16, out, 4, &n, nullptr);
    m.DeviceIoControl(d, 0x170002, block, 4, out, 92, &n, nullptr);  // not a config request
    m.DeviceIoControl(k, 0x220041, block, 16, out, 4, &n, nullptr);  // driver: not config
    m.DeviceIoControl(kInvalid, 0x220041, block, 16, out, 4, &n, nullptr);
    m.CloseHandle(k);

    const sim::Stats& s = m.stats();
    EXPECT_EQ(s.port_reads, 3u);
    EXPECT_EQ(s.port_writes, 2u);
    EXPECT_EQ(s.config_reads, 2u);
    EXPECT_EQ(s.config_writes, 1u);
    EXPECT_EQ(s.ioctls, 6u);
    EXPECT_EQ(s.device_opens, 2u);
    EXPECT_EQ(s.dos_defines, 2u);
    EXPECT_EQ(s.dos_removes, 2u);
}

// The line-discipline counts add up every adapter's buses, PCI and EISA alike.
TEST(Stats, LineDisciplineCountsAddUpEveryAdapter) {
    sim::MachineConfig c = Config();
    c.pci.push_back(sim_test::AdapterFunction(6));
    c.pci.back().bars = {sim::BarConfig{true, 0x1100, 16, false}};
    c.eisa.push_back({0, 3, sim::AdapterConfig{}});
    sim::Machine m(c);
    // SerialIo writes through each adapter's window: `clock` and `data` set together.
    auto serial = [&m](uint32_t iface, uint32_t base, uint8_t value) {
        m.WritePort(iface, 0, base + 0x08, 2, 0x01);
        m.WritePort(iface, 0, base + 0x0D, 1, value);
    };
    serial(5, 0x1000, 0x60);  // EEPROM clock up with data driven: one breach
    serial(5, 0x1100, 0x60);
    serial(5, 0x1100, 0x00);  // and down with data released: one more
    serial(2, 0x3000, 0x0F);  // MDC up with MDIO driven, PHYs released: one breach
    const sim::Stats& s = m.stats();
    EXPECT_EQ(s.eeprom_line_violations, 3u);
    EXPECT_EQ(s.mii_line_violations, 1u);
    EXPECT_EQ(m.PciAdapter(0, 6, 0)->eepromViolations().clockWithData, 2u);
    EXPECT_EQ(m.EisaAdapter(0, 3)->mgmtViolations().clockWithData, 1u);
}

TEST(Journal, RecordsExactArgumentsAndResults) {
    sim::Machine m(Config());
    m.SetRecording({.journal = true, .trace = true});
    void* d = m.CreateFileA("\\\\.\\NetDTect", 0xC0000000, 3, nullptr, 1, 0x40000080, nullptr);
    uint8_t block[16] = {0, 0, 0, 0, 0x05, 0, 0, 0, 0x10, 0, 0, 0, 4, 0, 0, 0};
    uint8_t out[4];
    uint32_t n = 0;
    m.DeviceIoControl(d, 0x220041, block, 16, out, 4, &n, nullptr);
    m.DefineDosDeviceA(1, "Tmp_VM3_DosName", "\\Device\\KelVM31");
    m.DefineDosDeviceA(3, "Tmp_VM3_DosName", nullptr);
    m.CreateFileA("\\\\.\\Tmp_VM3_DosName", 0xC0000000, 3, nullptr, 3, 0, nullptr);
    m.GetLastError();
    m.CloseHandle(d);
    m.Trace("V: a line\n");

    const std::vector<std::pair<std::string, std::string>> expect = {
        {"CreateFileA(\"\\\\.\\NetDTect\",0xc0000000,3,null,1,0x40000080,null)", "0x100"},
        {"DeviceIoControl(0x100,0x220041,[00 00 00 00 05 00 00 00 10 00 00 00 04 00 00 00],16,"
         "ptr,4,ptr,null)",
         "1 returned=4"},
        {"DefineDosDeviceA(1,\"Tmp_VM3_DosName\",\"\\Device\\KelVM31\")", "1"},
        {"DefineDosDeviceA(3,\"Tmp_VM3_DosName\",null)", "1"},
        {"CreateFileA(\"\\\\.\\Tmp_VM3_DosName\",0xc0000000,3,null,3,0x0,null)",
         "INVALID_HANDLE_VALUE error=2"},
        {"GetLastError()", "2"},
        {"CloseHandle(0x100)", "1"},
    };
    ASSERT_EQ(m.journal().size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) {
        EXPECT_EQ(m.journal()[i].call, expect[i].first);
        EXPECT_EQ(m.journal()[i].result, expect[i].second);
    }
    EXPECT_EQ(m.trace(), std::vector<std::string>{"V: a line\n"});
}

// The journal and the trace cost time on every call, so they are kept only when asked
// for: without them every answer and every count is the same, and nothing is recorded.
TEST(Journal, OffByDefaultAndChangesNoAnswer) {
    auto run = [](sim::Machine& m) {
        std::vector<uint64_t> answers;
        void* d = m.CreateFileA("\\\\.\\NetDTect", 0xC0000000, 3, nullptr, 1, 0x40000080, nullptr);
        answers.push_back(reinterpret_cast<uintptr_t>(d));
        uint8_t block[16] = {0, 0, 0, 0, 0x05, 0, 0, 0, 0x10, 0, 0, 0, 4, 0, 0, 0};
        uint8_t out[4] = {};
        uint32_t n = 0;
        answers.push_back(
            static_cast<uint64_t>(m.DeviceIoControl(d, 0x220041, block, 16, out, 4, &n, nullptr)));
        answers.push_back(n);
        answers.push_back(uint64_t{out[0]} | uint64_t{out[1]} << 8 | uint64_t{out[2]} << 16 |
                          uint64_t{out[3]} << 24);
        answers.push_back(
            static_cast<uint64_t>(m.DefineDosDeviceA(1, "Tmp_VM3_DosName", "\\Device\\KelVM31")));
        answers.push_back(static_cast<uint64_t>(m.DefineDosDeviceA(3, "Tmp_VM3_DosName", nullptr)));
        answers.push_back(reinterpret_cast<uintptr_t>(
            m.CreateFileA("\\\\.\\Tmp_VM3_DosName", 0xC0000000, 3, nullptr, 3, 0, nullptr)));
        answers.push_back(m.GetLastError());
        answers.push_back(static_cast<uint64_t>(m.CloseHandle(d)));
        answers.push_back(static_cast<uint64_t>(m.CloseHandle(d)));
        m.Trace("V: a line\n");
        return answers;
    };
    sim::Machine quiet(Config());
    sim::Machine recorded(Config());
    recorded.SetRecording({.journal = true, .trace = true});
    EXPECT_FALSE(quiet.recording().journal);
    EXPECT_FALSE(quiet.recording().trace);
    EXPECT_EQ(run(quiet), run(recorded));
    EXPECT_EQ(quiet.lastError(), recorded.lastError());
    const sim::Stats& a = quiet.stats();
    const sim::Stats& b = recorded.stats();
    EXPECT_EQ(a.config_reads, b.config_reads);
    EXPECT_EQ(a.ioctls, b.ioctls);
    EXPECT_EQ(a.device_opens, b.device_opens);
    EXPECT_EQ(a.dos_defines, b.dos_defines);
    EXPECT_EQ(a.dos_removes, b.dos_removes);
    EXPECT_EQ(quiet.configRequests().size(), 1u) << "configuration requests are always kept";
    EXPECT_TRUE(quiet.journal().empty());
    EXPECT_TRUE(quiet.trace().empty());
    EXPECT_EQ(recorded.journal().size(), 8u);
    EXPECT_EQ(recorded.trace().size(), 1u);

    // Turned on midway, the journal starts with the next call.
    quiet.SetRecording({.journal = true, .trace = false});
    quiet.GetLastError();
    ASSERT_EQ(quiet.journal().size(), 1u);
    EXPECT_EQ(quiet.journal()[0].call, "GetLastError()");
    quiet.Trace("V: not kept\n");
    EXPECT_TRUE(quiet.trace().empty());
}

}  // namespace
