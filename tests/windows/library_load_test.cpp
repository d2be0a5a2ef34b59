// velmar3.dll loaded with LoadLibrary, the way the network setup loads it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/library.h"
#include "tests/support/recording_platform.h"

namespace {

const char* const kExports[] = {"Velmar3FindAdapter", "Velmar3GetPhy", "Velmar3GetPhyPairs2",
                                "Velmar3FindPciCards"};

class Dll : public ::testing::Test {
  protected:
    void SetUp() override {
        host::Bind(&platform);
        std::string error;
        ASSERT_TRUE(library.Load("", error)) << error;
    }
    void TearDown() override {
        EXPECT_TRUE(library.Unload()) << "velmar3.dll stayed loaded";
        host::Bind(nullptr);
    }
    testing_support::RecordingPlatform platform;
    host::Library library;
};

TEST_F(Dll, ExportsByNameAndOrdinalAgree) {
    for (unsigned ordinal = 1; ordinal <= 4; ++ordinal) {
        void* byName = library.ByName(kExports[ordinal - 1]);
        ASSERT_NE(byName, nullptr) << kExports[ordinal - 1];
        EXPECT_EQ(library.ByOrdinal(ordinal), byName) << "ordinal " << ordinal;
    }
    EXPECT_EQ(library.ByOrdinal(5), nullptr);
    EXPECT_EQ(library.ByName("_Velmar3FindAdapter@12"), nullptr);
    EXPECT_EQ(library.ByName("Velmar3FindAdapter@12"), nullptr);
}

TEST_F(Dll, AttachAndDetachTouchNothing) {
    ASSERT_TRUE(library.Unload());
    EXPECT_TRUE(platform.ports.empty());
    EXPECT_TRUE(platform.os.empty());
    std::string error;
    ASSERT_TRUE(library.Load("", error)) << error;
}

DWORD WINAPI Idle(LPVOID) {
    return 7;
}

TEST_F(Dll, ThreadAttachAndDetachChangeNothing) {
    HANDLE thread = CreateThread(nullptr, 0, Idle, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(platform.ports.empty());
    EXPECT_TRUE(platform.os.empty());
}

TEST_F(Dll, SecondLoadWhileLoadedIsRefused) {
    host::Library second;
    std::string error;
    EXPECT_FALSE(second.Load("", error));
    EXPECT_NE(error.find("already loaded"), std::string::npos);
}

}  // namespace
