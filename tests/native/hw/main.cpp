// The hardware layer's tests run at each EEPROM timing corner in turn, as three iterations
// of the whole run, unless the command line asks for another number of repetitions: every
// bench's EEPROM takes the corner's tAA, and every bench must make the accesses it made at
// the first corner.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>

#include "tests/native/hw/hw_fixture.h"

namespace {

class TimingCorners : public testing::EmptyTestEventListener {
    void OnTestIterationStart(const testing::UnitTest&, int iteration) override {
        hw_test::SetEepromTiming(static_cast<unsigned>(iteration));
        std::printf("[ corner   ] EEPROM tAA: %u port accesses\n", hw_test::EepromTiming());
    }
    void OnTestStart(const testing::TestInfo& test) override {
        hw_test::TestBegun(std::string(test.test_suite_name()) + "." + test.name());
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(repeat) == 1) {
        GTEST_FLAG_SET(repeat, static_cast<int>(std::size(hw_test::kEepromTimingCorners)));
    }
    testing::UnitTest::GetInstance()->listeners().Append(new TimingCorners);
    return RUN_ALL_TESTS();
}
