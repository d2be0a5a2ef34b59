// The library's three null services: each answers 0 at once and reaches neither the
// platform's ports nor the operating system.
#include "setup/null_services.h"

#include <gtest/gtest.h>

#include "tests/support/recording_platform.h"

namespace {

TEST(NullServices, AnswerZeroWithoutAnyCall) {
    testing_support::RecordingPlatform platform;
    host::Bind(&platform);
    int context = 0;
    EXPECT_EQ(setup::NullService6(nullptr, &context, &context, 1000, 0, 1), 0u);
    EXPECT_EQ(setup::NullService2(&context, 77), 0u);
    EXPECT_EQ(setup::NullService1(10000), 0u);
    host::Bind(nullptr);
    EXPECT_TRUE(platform.ports.empty());
    EXPECT_TRUE(platform.os.empty());
}

}  // namespace
