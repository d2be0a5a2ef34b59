// The PHY queries as a host calls them: what they leave in the result text and the result
// block across calls, how they treat missing argument texts, and the exact operating-system
// calls of the driver scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/machine_library.h"

namespace {

using testing_support::MachineLibrary;

// Model 0xC220 (code 6 from the table) at bus 0, device 8, function 0, I/O base 0x1000;
// model 0xC250 (code 8) at device 9, I/O base 0x1100.
constexpr char kTableModels[] = R"({"pci":[
  {"bus":0,"device":8,"function":0,"vendor_id":"0x1E5A","device_id":"0xC220",
   "bars":[{"io":"0x1000","size":16}],"adapter":{"revision":"0x23"}},
  {"bus":0,"device":9,"function":0,"vendor_id":"0x1E5A","device_id":"0xC250",
   "bars":[{"io":"0x1100","size":16}],"adapter":{"revision":"0x10"}}]})";

using PhyQuery = MachineLibrary;

struct Args {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    explicit Args(std::vector<std::string> t) : texts(std::move(t)) {
        for (std::string& s : texts) {
            pointers.push_back(s.data());
        }
    }
    uint32_t count() const { return static_cast<uint32_t>(pointers.size()); }
    char** data() { return pointers.data(); }
};

TEST_F(PhyQuery, EachCallLeavesOnlyItsOwnTextAtTheSameAddress) {
    Start(kTableModels);
    char* listed = nullptr;
    FindAdapter(&listed);
    ASSERT_NE(std::string(listed), "{}");

    Args first({"", "0", "5", "8", "4096"});
    char* text = nullptr;
    ASSERT_EQ(lib().GetPhy(first.count(), first.data(), &text), 1);
    EXPECT_EQ(text, listed);
    EXPECT_STREQ(text, "6");

    Args second({"", "0", "5", "9", "4352"});
    char* again = nullptr;
    ASSERT_EQ(lib().GetPhy(second.count(), second.data(), &again), 1);
    EXPECT_EQ(again, listed);
    EXPECT_STREQ(again, "8");
}

TEST_F(PhyQuery, MissingArgumentTextsFailWithoutTouchingAnything) {
    Start(kTableModels);
    char* before = nullptr;
    FindAdapter(&before);
    const std::string listing = before;
    const size_t calls = machine->journal().size();

    char* const untouched = reinterpret_cast<char*>(0x1234);
    struct Case {
        const char* what;
        uint32_t count;
        std::vector<const char*> texts;  // empty: a null array
    };
    const Case cases[] = {
        {"a null array", 5, {}},
        {"a null device name", 5, {nullptr, "0", "5", "8", "4096"}},
        {"a null bus number", 5, {"", nullptr, "5", "8", "4096"}},
        {"a null bus type", 5, {"", "0", nullptr, "8", "4096"}},
        {"a null slot", 5, {"", "0", "5", nullptr, "4096"}},
        {"a null I/O base for PCI", 5, {"", "0", "5", "8", nullptr}},
        {"four texts for PCI", 4, {"", "0", "5", "8"}},
        {"three texts", 3, {"", "0", "2"}},
    };
    for (const Case& c : cases) {
        std::vector<char*> texts;
        for (const char* t : c.texts) {
            texts.push_back(const_cast<char*>(t));
        }
        char* text = untouched;
        EXPECT_EQ(lib().GetPhy(c.count, texts.empty() ? nullptr : texts.data(), &text), 0)
            << c.what;
        EXPECT_EQ(text, untouched) << c.what;
    }
    EXPECT_EQ(std::string(before), listing);
    EXPECT_EQ(machine->journal().size(), calls) << machine->journal().back().call;

    // The I/O base is read for PCI only: a null fifth text is no concern of an EISA query.
    char* eisa[] = {const_cast<char*>(""), const_cast<char*>("0"), const_cast<char*>("2"),
                    const_cast<char*>("3"), nullptr};
    char* text = nullptr;
    EXPECT_EQ(lib().GetPhy(5, eisa, &text), 1);
    EXPECT_STREQ(text, "99");
}

// The fields of a result block the caller filled before the call.
PhyPairResult Prefilled() {
    PhyPairResult r;
    std::memset(&r, 0xA5, sizeof r);
    return r;
}

TEST_F(PhyQuery, AnAbsentBackupKeepsWhatTheCallerLeftInItsFields) {
    Start(kTableModels);
    PhyPairResult r = Prefilled();
    ASSERT_EQ(lib().GetPhyPairs2("", 0, 5, 8, 0x1000, 0, 0, 0, 0, &r), 1u);
    EXPECT_EQ(r.PrimaryPhy, 6u);
    EXPECT_EQ(r.PrimaryRevision, 0x23u);
    EXPECT_EQ(std::vector<uint8_t>(r.PrimaryValue, r.PrimaryValue + 6), std::vector<uint8_t>(6, 0));
    EXPECT_EQ(r.BackupPhy, 99u);
    EXPECT_EQ(r.BackupRevision, 0xA5A5A5A5u);
    EXPECT_EQ(std::vector<uint8_t>(r.BackupValue, r.BackupValue + 6),
              std::vector<uint8_t>(6, 0xA5));
}

TEST_F(PhyQuery, NullDeviceNameIsTheEmptyName) {
    Start(std::string(kTableModels)
              .insert(1, R"("devices":[{"name":"KelVM31","pair_record":"refuse"}],)"));
    PhyPairResult r = Prefilled();
    ASSERT_EQ(lib().GetPhyPairs2(nullptr, 0, 5, 8, 0x1000, 0, 5, 9, 0x1100, &r), 1u);
    EXPECT_EQ(r.PrimaryPhy, 6u);
    EXPECT_EQ(r.BackupPhy, 8u);
    // The refusal route names no device: one definition, for instance 1, and its removal.
    const auto defines = Calls("DefineDosDeviceA(");
    ASSERT_EQ(defines.size(), 2u);
    EXPECT_EQ(defines[0].call, R"(DefineDosDeviceA(1,"Tmp_VM3_DosName","\Device\KelVM31"))");
    EXPECT_EQ(defines[1].call, R"(DefineDosDeviceA(3,"Tmp_VM3_DosName",null))");
    EXPECT_EQ(r.PrimaryRevision, 0xA5A5A5A5u) << "the refusal route reads no revision";
}

TEST_F(PhyQuery, DriverScanMakesTheseCallsForEachInstance) {
    Start(std::string(kTableModels).insert(1, R"("devices":[{"name":"KelVM32","pair_record":
      {"p":{"bus_type":5,"bus":0,"pci_slot":8,"io_base":"0x1000","phy":2}}}],)"));
    PhyPairResult r = {};
    ASSERT_EQ(lib().GetPhyPairs2("", 0, 5, 8, 0x1000, 0, 0, 0, 0, &r), 1u);
    EXPECT_EQ(r.PrimaryPhy, 2u);

    const auto& journal = machine->journal();
    const std::string open = R"(CreateFileA("\\.\Tmp_VM3_DosName",0xc0000000,3,null,3,0x0,null))";
    ASSERT_EQ(journal.size(), 3u * 40 + 2);
    size_t i = 0;
    for (int n = 1; n <= 40; ++n) {
        const std::string target = "\\Device\\KelVM3" + std::to_string(n);
        EXPECT_EQ(journal[i++].call, "DefineDosDeviceA(1,\"Tmp_VM3_DosName\",\"" + target + "\")");
        EXPECT_EQ(journal[i].call, open);
        const std::string handle = journal[i++].result;
        if (n == 2) {
            EXPECT_EQ(journal[i++].call,
                      "DeviceIoControl(" + handle + ",0x170002,[12 03 02 ff],4,ptr,92,ptr,null)");
            EXPECT_EQ(journal[i++].call, "CloseHandle(" + handle + ")");
        } else {
            EXPECT_EQ(handle, "INVALID_HANDLE_VALUE error=2");
        }
        EXPECT_EQ(journal[i++].call, "DefineDosDeviceA(3,\"Tmp_VM3_DosName\",null)");
    }
    EXPECT_EQ(i, journal.size());
}

TEST_F(PhyQuery, RefusalRouteClosesAndRemovesBeforeAskingTheNamedDevice) {
    Start(std::string(kTableModels).insert(1, R"("devices":[{"name":"KelVM31"},
      {"name":"VM3Pair","phy_pair":{"primary_phy":4,"backup_phy":99}}],)"));
    PhyPairResult r = {};
    ASSERT_EQ(lib().GetPhyPairs2("VM3Pair", 0, 5, 8, 0x1000, 0, 0, 0, 0, &r), 1u);
    EXPECT_EQ(r.PrimaryPhy, 4u);
    EXPECT_EQ(r.BackupPhy, 99u);

    const auto& journal = machine->journal();
    ASSERT_EQ(journal.size(), 10u);
    const std::string first = journal[1].result;
    const std::string named = journal[6].result;
    const std::vector<std::string> expected = {
        R"(DefineDosDeviceA(1,"Tmp_VM3_DosName","\Device\KelVM31"))",
        R"(CreateFileA("\\.\Tmp_VM3_DosName",0xc0000000,3,null,3,0x0,null))",
        "DeviceIoControl(" + first + ",0x170002,[12 03 02 ff],4,ptr,92,ptr,null)",
        "CloseHandle(" + first + ")",
        R"(DefineDosDeviceA(7,"Tmp_VM3_DosName",null))",
        R"(DefineDosDeviceA(1,"Tmp_VM3_DosName","\Device\VM3Pair"))",
        R"(CreateFileA("\\.\Tmp_VM3_DosName",0xc0000000,3,null,3,0x0,null))",
        "DeviceIoControl(" + named + ",0x170002,[03 03 02 ff],4,ptr,28,ptr,null)",
        "CloseHandle(" + named + ")",
        R"(DefineDosDeviceA(3,"Tmp_VM3_DosName",null))",
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(journal[i].call, expected[i]) << "call " << i;
    }
    EXPECT_TRUE(machine->LeftoverDosNames().empty());
}

// The hardware detection's trace names the device and the function that the slot number
// holds in bits 0-4 and 5-7: slots whose device number has bit 4 set, and functions
// above 1, tell a field taken from too few or the wrong bits.
TEST_F(PhyQuery, DetectionTraceNamesTheDeviceAndFunctionOfTheSlot) {
#ifdef _WIN32
    GTEST_SKIP() << "the DLL drops the trace";
#endif
    Start(R"({"pci":[
      {"bus":0,"device":17,"function":0,"vendor_id":"0x1E5A","device_id":"0xC220"},
      {"bus":0,"device":29,"function":0,"vendor_id":"0x8086","device_id":"0x1229"},
      {"bus":0,"device":29,"function":5,"vendor_id":"0x1E5A","device_id":"0xC250"},
      {"bus":0,"device":30,"function":0,"vendor_id":"0x8086","device_id":"0x1229"}]})");
    struct Case {
        uint32_t slot;
        uint32_t phy;
        const char* line;
    };
    const Case cases[] = {
        {17, 6, "V: Found TLan 0x1e5a:0xc220 Controller on Bus 0, Device 0x11, Function 0."},
        {29 + 32 * 5, 8,
         "V: Found TLan 0x1e5a:0xc250 Controller on Bus 0, Device 0x1d, Function 0x5."},
        {30 + 32 * 6, 99,
         "V: Invalid VendorID for PCI device on Bus #0, PriBusType 5, Dev # 30, Funct # 6"},
    };
    for (const Case& c : cases) {
        const size_t before = machine->trace().size();
        PhyPairResult r = {};
        ASSERT_EQ(lib().GetPhyPairs2("", 0, 5, c.slot, 0x1000, 0, 0, 0, 0, &r), 1u);
        EXPECT_EQ(r.PrimaryPhy, c.phy) << "slot " << c.slot;
        const auto& trace = machine->trace();
        EXPECT_NE(
            std::find(trace.begin() + static_cast<std::ptrdiff_t>(before), trace.end(), c.line),
            trace.end())
            << "slot " << c.slot;
    }
}

// A platform whose failed opens leave no error code behind.
class NoErrorCode : public host::Platform {
  public:
    explicit NoErrorCode(host::Platform& inner) : inner_(inner) {}
    uint32_t ReadPort(uint32_t t, uint32_t b, uint32_t p, unsigned w, void* v) override {
        return inner_.ReadPort(t, b, p, w, v);
    }
    uint32_t WritePort(uint32_t t, uint32_t b, uint32_t p, unsigned w, uint32_t v) override {
        return inner_.WritePort(t, b, p, w, v);
    }
    void* CreateFileA(const char* path, uint32_t a, uint32_t s, void* sec, uint32_t d, uint32_t f,
                      void* t) override {
        return inner_.CreateFileA(path, a, s, sec, d, f, t);
    }
    int DeviceIoControl(void* h, uint32_t c, void* in, uint32_t is, void* out, uint32_t os,
                        uint32_t* r, void* o) override {
        return inner_.DeviceIoControl(h, c, in, is, out, os, r, o);
    }
    int DefineDosDeviceA(uint32_t f, const char* n, const char* t) override {
        return inner_.DefineDosDeviceA(f, n, t);
    }
    int CloseHandle(void* h) override { return inner_.CloseHandle(h); }
    uint32_t GetLastError() override { return 0; }
    void Trace(const char* line) override { inner_.Trace(line); }

  private:
    host::Platform& inner_;
};

TEST_F(PhyQuery, FailedOpenWithoutAnErrorCodeStillReadsAsAFailure) {
#ifdef _WIN32
    GTEST_SKIP() << "only the trace tells the two failures apart, and the DLL drops it";
#endif
    Build(R"({"detection_device":"missing"})");
    NoErrorCode platform(*machine);
    Load(&platform);
    PhyPairResult r = {};
    ASSERT_EQ(lib().GetPhyPairs2("", 0, 5, 8, 0x1000, 0, 0, 0, 0, &r), 1u);
    EXPECT_EQ(r.PrimaryPhy, 99u);
    const auto& trace = machine->trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(),
                        "V: Did not find PCI device on Bus #0, PriBusType 5, Dev # 8, Funct # 0"),
              trace.end());
}

}  // namespace
