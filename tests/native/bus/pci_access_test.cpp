// PCI configuration access as the operating system sees it: the detection device opened
// once and closed at unload, a failed open never retried, the exact requests, and base
// address registers left as they were found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/machine_library.h"

namespace {

using testing_support::MachineLibrary;

constexpr char kOpen[] = R"(CreateFileA("\\.\NetDTect",0xc0000000,3,null,1,0x40000080,null))";

// One adapter at bus 0, device 5, decoding I/O through register 0.
constexpr char kOneAdapter[] = R"({"pci":[
  {"bus":0,"device":5,"function":0,"vendor_id":"0x1E5A","device_id":"0xB110",
   "interrupt_line":11,"bars":[{"io":"0x1000","size":16}]}]})";

constexpr char kOneAdapterText[] = R"({"{""0"",""5"",""Velmar3P"",""5"",""4096"",""16"",""11""}"})";

using PciAccess = MachineLibrary;

TEST_F(PciAccess, DeviceIsOpenedOnceAcrossCallsAndClosedAtUnloadWithItsHandle) {
    Start("{}");
    EXPECT_EQ(FindAdapter(), "{}");
    uint32_t count = 99;
    std::vector<PciCardRecord> records(32 * 32 * 8);
    lib().FindPciCards(&count, records.data());
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(FindAdapter(), "{}");

    const auto opens = Calls("CreateFileA(");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].call, kOpen);
    const std::string handle = opens[0].result;
    ASSERT_NE(handle.find("0x"), std::string::npos) << handle;

    const auto requests = Calls("DeviceIoControl(");
    EXPECT_EQ(requests.size(), 1024u * 2 + 2048u);
    for (const sim::OsCall& c : requests) {
        ASSERT_EQ(c.call.rfind("DeviceIoControl(" + handle + ",0x220041,", 0), 0u) << c.call;
    }
    EXPECT_TRUE(Calls("CloseHandle(").empty()) << "closed before unload";

    ASSERT_TRUE(library.Unload());
    const auto closes = Calls("CloseHandle(");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].call, "CloseHandle(" + handle + ")");
    EXPECT_EQ(machine->journal().back().call, closes[0].call);
}

TEST_F(PciAccess, LoadAndUnloadWithoutACallNeverOpenTheDevice) {
    Start("{}");
    ASSERT_TRUE(library.Unload());
    EXPECT_TRUE(machine->journal().empty()) << machine->journal().front().call;
}

TEST_F(PciAccess, MissingDeviceIsTriedOnceAndNeverClosed) {
    Start(R"({"detection_device":"missing"})");
    EXPECT_EQ(FindAdapter(), "{}");
    EXPECT_EQ(FindAdapter(), "{}");
    uint32_t count = 99;
    std::vector<PciCardRecord> records(32 * 32 * 8);
    lib().FindPciCards(&count, records.data());
    EXPECT_EQ(count, 0u);

    const auto& journal = machine->journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].call, kOpen);
    EXPECT_EQ(journal[0].result, "INVALID_HANDLE_VALUE error=2");
    EXPECT_EQ(journal[1].call, "GetLastError()");
    ASSERT_TRUE(library.Unload());
    EXPECT_EQ(machine->journal().size(), 2u) << machine->journal().back().call;
}

TEST_F(PciAccess, RefusedRequestsKeepTheHandleAndAreTriedAgain) {
    Start(R"({"detection_device":"refuses"})");
    EXPECT_EQ(FindAdapter(), "{}");
    EXPECT_EQ(FindAdapter(), "{}");
    EXPECT_EQ(Calls("CreateFileA(").size(), 1u);
    // A refused read ends its device, so each pass costs one request per device.
    EXPECT_EQ(Calls("DeviceIoControl(").size(), 2u * 1024);
    ASSERT_TRUE(library.Unload());
    EXPECT_EQ(Calls("CloseHandle(").size(), 1u);
}

TEST_F(PciAccess, RequestsCarryTheBlockAsInputAndTheDataAsOutput) {
    Start(kOneAdapter);
    EXPECT_EQ(FindAdapter(), kOneAdapterText);
    const auto requests = Calls("DeviceIoControl(");
    const std::string h = Calls("CreateFileA(")[0].result;
    // Bus 0, device 5, function 0: the header, then register 0 saved, sized and restored.
    const std::vector<std::string> expected = {
        "DeviceIoControl(" + h +
            ",0x220041,[00 00 00 00 05 00 00 00 00 00 00 00 40 00 00 00],16,ptr,64,ptr,null)",
        "DeviceIoControl(" + h +
            ",0x220041,[00 00 00 00 05 00 00 00 10 00 00 00 04 00 00 00],16,ptr,4,ptr,null)",
        "DeviceIoControl(" + h +
            ",0x220045,[00 00 00 00 05 00 00 00 10 00 00 00 04 00 00 00],16,ptr,4,ptr,null)",
        "DeviceIoControl(" + h +
            ",0x220041,[00 00 00 00 05 00 00 00 10 00 00 00 04 00 00 00],16,ptr,4,ptr,null)",
        "DeviceIoControl(" + h +
            ",0x220045,[00 00 00 00 05 00 00 00 10 00 00 00 04 00 00 00],16,ptr,4,ptr,null)",
        "DeviceIoControl(" + h +
            ",0x220041,[00 00 00 00 25 00 00 00 00 00 00 00 40 00 00 00],16,ptr,64,ptr,null)",
    };
    // Devices 0 to 4 answer nothing: one header read each.
    ASSERT_GE(requests.size(), 5 + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(requests[5 + i].call, expected[i]) << "request " << 5 + i;
    }
    // The write of all ones really travelled in the output buffer: the length came back.
    EXPECT_EQ(machine->PciFunction(0, 5, 0)->Read(0x10, 4), 0x1001u);
}

// The six register slots of every function as they stand.
std::vector<uint32_t> Registers(const sim::Machine& machine,
                                const std::vector<std::array<uint8_t, 3>>& functions) {
    std::vector<uint32_t> out;
    for (const auto& f : functions) {
        const sim::ConfigSpace* space = machine.PciFunction(f[0], f[1], f[2]);
        for (unsigned offset = 0x10; offset < 0x28; offset += 4) {
            out.push_back(space->Read(offset, 4));
        }
    }
    return out;
}

TEST_F(PciAccess, EveryProbedRegisterHoldsItsValueAgain) {
    Start(R"({"pci":[
      {"bus":0,"device":1,"function":0,"vendor_id":"0x1E5A","device_id":"0xB120",
       "bars":[{"memory":"0xF0000000","size":4096},{"memory":"0xF0001000","size":4096},
               {"io":"0x2000","size":128}]},
      {"bus":0,"device":2,"function":0,"vendor_id":"0x1E5A","device_id":"0xC230",
       "bars":[null,{"io":"0x3000","size":32}]},
      {"bus":0,"device":3,"function":0,"vendor_id":"0x1014","device_id":"0x0022",
       "header_type":1,"secondary_bus":1,"bars":[{"io":"0x4000","size":16}]},
      {"bus":1,"device":0,"function":0,"vendor_id":"0x1E5A","device_id":"0xC240",
       "bars":[{"io":"0x5000","size":16}]},
      {"bus":1,"device":1,"function":0,"vendor_id":"0x1014","device_id":"0x0022",
       "header_type":1,"secondary_bus":3}]})");
    // The last bridge has no registers of its own: on bus 1 its bus-number dword at 0x18
    // reads with bit 0 set and is sized like an I/O register.
    const std::vector<std::array<uint8_t, 3>> functions = {
        {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {1, 0, 0}, {1, 1, 0}};
    const std::vector<uint32_t> before = Registers(*machine, functions);

    FindAdapter();
    EXPECT_EQ(Registers(*machine, functions), before);
    uint32_t count = 0;
    std::vector<PciCardRecord> records(32 * 32 * 8);
    lib().FindPciCards(&count, records.data());
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(records[0].IoBase, 0x2000u);
    EXPECT_EQ(records[0].IoLength, 128u);
    EXPECT_EQ(records[2].BridgeBus, 0u);
    EXPECT_EQ(records[2].BridgeSlot, 3u);
    EXPECT_EQ(Registers(*machine, functions), before);
}

// Requests in a run on one adapter at bus 0, device 0: 1 header, 2 save, 3 all ones,
// 4 read-back, 5 restore.
TEST_F(PciAccess, FailedReadBackStillRestoresTheRegister) {
    sim::MachineConfig config;
    std::string error;
    ASSERT_TRUE(description::ParseMachine(R"({"pci":[
      {"bus":0,"device":0,"function":0,"vendor_id":"0x1E5A","device_id":"0xB110",
       "interrupt_line":9,"bars":[{"io":"0x1000","size":16}]}]})",
                                          "m", config, error))
        << error;
    config.configFailAt = 4;
    machine = std::make_unique<sim::Machine>(config);
    Load();

    char* first = nullptr;
    EXPECT_EQ(FindAdapter(&first), "{}");
    const auto& requests = machine->configRequests();
    ASSERT_GE(requests.size(), 5u);
    EXPECT_FALSE(requests[3].ok);
    EXPECT_TRUE(requests[4].write);
    EXPECT_EQ(requests[4].offset, 0x10u);
    EXPECT_EQ(machine->PciFunction(0, 0, 0)->Read(0x10, 4), 0x1001u);

    // The next scan finds the register intact, and its text replaces the first one's.
    char* second = nullptr;
    EXPECT_EQ(FindAdapter(&second),
              R"({"{""0"",""0"",""Velmar3P"",""5"",""4096"",""16"",""9""}"})");
    EXPECT_EQ(first, second);
}

TEST_F(PciAccess, FailedWriteOfAllOnesLeavesTheRegisterUntouched) {
    sim::MachineConfig config;
    std::string error;
    ASSERT_TRUE(description::ParseMachine(R"({"pci":[
      {"bus":0,"device":0,"function":0,"vendor_id":"0x1E5A","device_id":"0xB110",
       "bars":[{"io":"0x1000","size":16}]}]})",
                                          "m", config, error))
        << error;
    config.configFailAt = 3;
    machine = std::make_unique<sim::Machine>(config);
    Load();
    EXPECT_EQ(FindAdapter(), "{}");
    const auto& requests = machine->configRequests();
    ASSERT_GE(requests.size(), 4u);
    // No restore after the failed write: the next request is register 1's save.
    EXPECT_FALSE(requests[3].write);
    EXPECT_EQ(requests[3].offset, 0x14u);
    EXPECT_EQ(machine->PciFunction(0, 0, 0)->Read(0x10, 4), 0x1001u);
}

}  // namespace
