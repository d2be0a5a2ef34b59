// The library as a host process sees it: loading, the exports, unloading.
#include <gtest/gtest.h>

#include <string>

#include "host/library.h"
#include "tests/support/recording_platform.h"

namespace {

class FreshLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        host::Bind(&platform);
        std::string error;
        ASSERT_TRUE(library.Load(VELMAR3_LIBRARY_PATH, error)) << error;
    }
    void TearDown() override {
        EXPECT_TRUE(library.Unload()) << "the library stayed mapped after unloading";
        host::Bind(nullptr);
    }
    testing_support::RecordingPlatform platform;
    host::Library library;
};

TEST_F(FreshLibrary, LoadingAndUnloadingTouchNothing) {
    ASSERT_TRUE(library.Unload());
    EXPECT_TRUE(platform.ports.empty());
    EXPECT_TRUE(platform.os.empty()) << platform.os.front();
    std::string error;
    ASSERT_TRUE(library.Load(VELMAR3_LIBRARY_PATH, error)) << error;
}

TEST_F(FreshLibrary, ExportsOnlyTheFourProcedures) {
    for (const char* name :
         {"Velmar3FindAdapter", "Velmar3GetPhy", "Velmar3GetPhyPairs2", "Velmar3FindPciCards"}) {
        EXPECT_NE(library.ByName(name), nullptr) << name;
    }
    for (const char* name : {"DllMain", "HwRegister", "ResultText", "PciReadConfig"}) {
        EXPECT_EQ(library.ByName(name), nullptr) << name;
    }
}

TEST_F(FreshLibrary, SecondLoadWhileLoadedIsRefused) {
    host::Library second;
    std::string error;
    EXPECT_FALSE(second.Load(VELMAR3_LIBRARY_PATH, error));
    EXPECT_NE(error.find("already loaded"), std::string::npos);
}

}  // namespace
