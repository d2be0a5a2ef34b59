// The PHY query reads only as many argument texts as it is told there are, whatever the
// array holds beyond them.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/machine_library.h"

namespace {

using testing_support::MachineLibrary;

using ArgumentCount = MachineLibrary;

TEST_F(ArgumentCount, TextsBeyondTheCountAreNotRead) {
    Start(R"({"pci":[{"bus":0,"device":8,"function":0,"vendor_id":"0x1E5A","device_id":"0xC220",
      "bars":[{"io":"0x1000","size":16}],"adapter":{"revision":"0x23"}}]})");
    std::string texts[] = {"", "0", "5", "8", "4096"};
    char* argv[] = {texts[0].data(), texts[1].data(), texts[2].data(), texts[3].data(),
                    texts[4].data()};
    struct Case {
        uint32_t count;
        uint8_t returned;
        const char* answer;
    };
    // Four texts are one too few for a PCI query, even with a fifth in the array.
    for (const Case& c : {Case{4, 0, nullptr}, Case{5, 1, "6"}}) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        const size_t calls = machine->journal().size();
        char* text = nullptr;
        EXPECT_EQ(lib().GetPhy(c.count, argv, &text), c.returned);
        if (c.answer == nullptr) {
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(machine->journal().size(), calls) << "a refused query calls nothing";
        } else {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, c.answer);
        }
    }
}

}  // namespace
