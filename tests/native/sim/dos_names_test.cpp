// DOS device names: the stack of definitions per name, the three ways of removing one,
// CreateFileA resolving through the newest definition, and handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/machine.h"

namespace {

using Strings = std::vector<std::string>;
void* const kInvalid = reinterpret_cast<void*>(~uintptr_t{0});

sim::MachineConfig Drivers() {
    sim::MachineConfig c;
    for (const char* n : {"KelVM31", "KelVM32", "Other"}) {
        sim::DeviceConfig d;
        d.name = n;
        c.devices.push_back(d);
    }
    return c;
}

void* Open(sim::Machine& m, const char* name) {
    std::string path = std::string("\\\\.\\") + name;
    return m.CreateFileA(path.c_str(), 0xC0000000, 3, nullptr, 3, 0, nullptr);
}

TEST(DosNames, DefinitionsStackAndRemovalsChooseTheRightOne) {
    struct Step {
        uint32_t flags;
        const char* target;
        int ok;
        Strings after;  // newest first
    };
    const Step steps[] = {
        {1, "\\Device\\KelVM31", 1, {"\\Device\\KelVM31"}},
        {1, "\\Device\\KelVM32", 1, {"\\Device\\KelVM32", "\\Device\\KelVM31"}},
        {1, "\\Device\\KelVM3", 1, {"\\Device\\KelVM3", "\\Device\\KelVM32", "\\Device\\KelVM31"}},
        // Prefix match: the newest mapping that starts with the target.
        {3, "\\Device\\KelVM3", 1, {"\\Device\\KelVM32", "\\Device\\KelVM31"}},
        {3, "\\device\\kelvm31", 1, {"\\Device\\KelVM32"}},
        {1, "\\Device\\KelVM31", 1, {"\\Device\\KelVM31", "\\Device\\KelVM32"}},
        // Exact match: a prefix is not enough.
        {7, "\\Device\\KelVM", 0, {"\\Device\\KelVM31", "\\Device\\KelVM32"}},
        {7, "\\Device\\KelVM32", 1, {"\\Device\\KelVM31"}},
        {3, "\\Device\\Nothing", 0, {"\\Device\\KelVM31"}},
        // No target: the most recent one.
        {1, "\\Device\\Other", 1, {"\\Device\\Other", "\\Device\\KelVM31"}},
        {3, nullptr, 1, {"\\Device\\KelVM31"}},
        {3, "", 1, {}},
        {3, nullptr, 0, {}},  // nothing left to remove
    };
    sim::Machine m(Drivers());
    for (const Step& s : steps) {
        EXPECT_EQ(m.DefineDosDeviceA(s.flags, "Tmp_VM3_DosName", s.target), s.ok)
            << s.flags << " " << (s.target ? s.target : "null");
        if (!s.ok) {
            EXPECT_EQ(m.GetLastError(), 2u);
        }
        EXPECT_EQ(m.DosMappings("tmp_vm3_dosname"), s.after);
    }
}

TEST(DosNames, BadNamesAndTheDefineFault) {
    sim::Machine m(Drivers());
    struct Case {
        uint32_t flags;
        const char* name;
        const char* target;
    };
    const Case cases[] = {{1, nullptr, "\\Device\\KelVM31"},
                          {1, "", "\\Device\\KelVM31"},
                          {1, "X\\", "\\Device\\KelVM31"},
                          {1, "X", nullptr},
                          {1, "X", ""},
                          {3, nullptr, nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(m.DefineDosDeviceA(c.flags, c.name, c.target), 0);
        EXPECT_EQ(m.GetLastError(), 87u);
    }
    EXPECT_TRUE(m.LeftoverDosNames().empty());

    sim::MachineConfig c = Drivers();
    c.dosDefineFails = true;
    c.dosNames = {{"Tmp_VM3_DosName", "\\Device\\KelVM32"}};
    sim::Machine f(c);
    EXPECT_EQ(f.DefineDosDeviceA(1, "Tmp_VM3_DosName", "\\Device\\KelVM31"), 0);
    EXPECT_EQ(f.GetLastError(), 5u);
    EXPECT_EQ(f.DefineDosDeviceA(3, "Tmp_VM3_DosName", nullptr), 1)
        << "removing still works and takes the definition another program made";
    EXPECT_TRUE(f.DosMappings("Tmp_VM3_DosName").empty());

    // One definition fails: the second, counted without the removals between.
    c = Drivers();
    c.dosDefineFailAt = 2;
    sim::Machine once(c);
    struct Step {
        uint32_t flags;
        const char* target;
        int result;
        uint32_t error;
    };
    const Step steps[] = {{1, "\\Device\\KelVM31", 1, 0},
                          {3, nullptr, 1, 0},
                          {1, "\\Device\\KelVM32", 0, 5},
                          {3, nullptr, 0, 2},
                          {1, "\\Device\\KelVM33", 1, 0}};
    for (const Step& s : steps) {
        EXPECT_EQ(once.DefineDosDeviceA(s.flags, "Tmp_VM3_DosName", s.target), s.result)
            << s.flags << " " << (s.target ? s.target : "");
        if (s.result == 0) {
            EXPECT_EQ(once.GetLastError(), s.error);
        }
    }
    EXPECT_EQ(once.DosMappings("Tmp_VM3_DosName"), (Strings{"\\Device\\KelVM33"}));
}

TEST(DosNames, LeftoverListsOnlyThisRunsDefinitionsOldestFirst) {
    sim::MachineConfig c = Drivers();
    c.dosNames = {{"Tmp_VM3_DosName", "\\Device\\Other"}};
    sim::Machine m(c);
    m.DefineDosDeviceA(1, "Tmp_VM3_DosName", "\\Device\\KelVM31");
    m.DefineDosDeviceA(1, "Second", "\\Device\\KelVM32");
    m.DefineDosDeviceA(1, "Tmp_VM3_DosName", "\\Device\\KelVM32");
    m.DefineDosDeviceA(3, "Tmp_VM3_DosName", nullptr);
    EXPECT_EQ(m.LeftoverDosNames(),
              (Strings{"Tmp_VM3_DosName=\\Device\\KelVM31", "Second=\\Device\\KelVM32"}));
}

TEST(DosNames, CreateFileResolvesThroughTheNewestDefinition) {
    sim::MachineConfig c = Drivers();
    c.dosNames = {{"Pre", "\\Device\\KelVM32"}};
    sim::Machine m(c);
    EXPECT_EQ(Open(m, "Tmp_VM3_DosName"), kInvalid) << "not defined yet";
    EXPECT_EQ(m.GetLastError(), 2u);
    EXPECT_NE(Open(m, "Pre"), kInvalid);

    m.DefineDosDeviceA(1, "Tmp_VM3_DosName", "\\Device\\KelVM31");
    m.DefineDosDeviceA(1, "Tmp_VM3_DosName", "\\Device\\KelVM39");  // no such driver
    EXPECT_EQ(Open(m, "Tmp_VM3_DosName"), kInvalid) << "the newest definition decides";
    m.DefineDosDeviceA(3, "Tmp_VM3_DosName", nullptr);
    EXPECT_NE(Open(m, "TMP_VM3_DOSNAME"), kInvalid);

    // A program's own NetDTect lies over the framework's; removing it uncovers it again.
    m.DefineDosDeviceA(1, "NetDTect", "\\Device\\KelVM39");
    EXPECT_EQ(Open(m, "NetDTect"), kInvalid);
    m.DefineDosDeviceA(3, "NetDTect", nullptr);
    EXPECT_NE(Open(m, "NetDTect"), kInvalid);
}

// DefineDosDevice without DDD_RAW_TARGET_PATH takes the target as an MS-DOS path; only
// the raw form of a device object's path reaches the device.
TEST(DosNames, TargetsWithoutTheRawFlagAreMsDosPaths) {
    struct Case {
        uint32_t flags;
        const char* target;
        const char* mapping;
        bool opens;
    };
    const Case cases[] = {
        {1, "\\Device\\KelVM31", "\\Device\\KelVM31", true},
        {9, "\\Device\\KelVM31", "\\Device\\KelVM31", true},  // raw, no broadcast
        {0, "\\Device\\KelVM31", "\\??\\C:\\Device\\KelVM31", false},
        {8, "\\Device\\KelVM31", "\\??\\C:\\Device\\KelVM31", false},
        {0, "Device\\KelVM31", "\\??\\C:\\Device\\KelVM31", false},
        {0, "D:\\Device\\KelVM31", "\\??\\D:\\Device\\KelVM31", false},
        {0, "D:KelVM31", "\\??\\D:\\KelVM31", false},
        {0, "\\\\server\\share", "\\??\\UNC\\server\\share", false},
        // A device path names another DOS name, and opening follows it.
        {0, "\\\\.\\NetDTect", "\\??\\NetDTect", true},
        {0, "\\\\?\\Pre", "\\??\\Pre", true},
        {0, "\\\\.\\Tmp_VM3_DosName", "\\??\\Tmp_VM3_DosName", false},  // itself
        {0, "\\\\.\\Nothing", "\\??\\Nothing", false},
        {1, "\\??\\Pre", "\\??\\Pre", true},
    };
    sim::MachineConfig c = Drivers();
    c.dosNames = {{"Pre", "\\Device\\KelVM32"}};
    sim::Machine m(c);
    for (const Case& k : cases) {
        ASSERT_EQ(m.DefineDosDeviceA(k.flags, "Tmp_VM3_DosName", k.target), 1) << k.target;
        EXPECT_EQ(m.DosMappings("Tmp_VM3_DosName"), Strings{k.mapping}) << k.target;
        void* h = Open(m, "Tmp_VM3_DosName");
        EXPECT_EQ(h != kInvalid, k.opens) << k.flags << " " << k.target;
        if (h != kInvalid) {
            m.CloseHandle(h);
        }
        // Removal with a target converts it the same way.
        EXPECT_EQ(m.DefineDosDeviceA(k.flags | 6, "Tmp_VM3_DosName", k.target), 1) << k.target;
    }
    EXPECT_TRUE(m.LeftoverDosNames().empty());
}

TEST(Handles, DistinctValidAndClosedOnlyOnce) {
    sim::Machine m(Drivers());
    m.DefineDosDeviceA(1, "A", "\\Device\\KelVM31");
    void* a = Open(m, "A");
    void* b = Open(m, "A");
    void* d = Open(m, "NetDTect");
    for (void* h : {a, b, d}) {
        EXPECT_NE(h, nullptr);
        EXPECT_NE(h, kInvalid);
    }
    EXPECT_NE(a, b);
    EXPECT_NE(b, d);
    EXPECT_EQ(m.CloseHandle(a), 1);
    EXPECT_EQ(m.CloseHandle(a), 0);
    EXPECT_EQ(m.GetLastError(), 6u);
    EXPECT_EQ(m.CloseHandle(kInvalid), 0);
    EXPECT_EQ(m.CloseHandle(nullptr), 0);
    uint32_t oid = 0xFF020312, returned = 0;
    uint8_t out[92];
    EXPECT_EQ(m.DeviceIoControl(a, 0x170002, &oid, 4, out, 92, &returned, nullptr), 0)
        << "a closed handle";
    EXPECT_EQ(m.GetLastError(), 6u);
    EXPECT_NE(Open(m, "A"), a) << "handle values are not reused";
}

}  // namespace
