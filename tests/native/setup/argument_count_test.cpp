// The setup procedures read only as many argument texts as they are told there are, and
// of those only the ones their form uses, whatever the array holds beyond them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/machine_library.h"
// After the machine's headers: under Windows this brings in windows.h.
#include "tests/support/guarded_pages.h"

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

// Every argument array ends where an inaccessible page begins, and so does every argument
// text: a procedure that reads one pointer past the arguments it uses, or one character
// past a text's end, faults and takes the test down with it.
class GuardedArguments : public MachineLibrary {
  protected:
    // The texts, each at the end of a page of its own, and an array of the first `held`
    // of them ending at the guard (held 0: the array is the guard itself).
    char** Arguments(const std::vector<const char*>& texts, size_t held) {
        std::vector<char*> pointers;
        for (const char* text : texts) {
            pages.push_back(std::make_unique<testing_support::GuardedPage>());
            pointers.push_back(pages.back()->Text(text));
        }
        pages.push_back(std::make_unique<testing_support::GuardedPage>());
        return pages.back()->Pointers(pointers.data(), held);
    }
    std::vector<std::unique_ptr<testing_support::GuardedPage>> pages;
};

// A table model (0xC220, code 6) at bus 0, slot 8; an EISA adapter in slot 3 whose PHY
// gives code 9.
constexpr char kTwoAdapters[] = R"({"pci":[{"bus":0,"device":8,"function":0,"vendor_id":"0x1E5A",
    "device_id":"0xC220","interrupt_line":5,"bars":[{"io":"0x1000","size":16}],
    "adapter":{"revision":"0x23"}}],
  "eisa":[{"bus":0,"slot":3,"adapter":{"revision":"0x10","phys":[{"address":2,
    "id":"0x20005C00","status":"0x7809","control":"0x3000"}],"eeprom":{"items":[
    {"config_area":[{"config":[1,0,0,0]},{"checksum":"auto"},{"end":true}]},{"end":true},
    {"at":"0x80"},{"node_address":"02a0c9003001","check":"auto"},
    {"node_address":"02a0c9003001","check":"auto"},
    {"node_address":"02a0c9003001","check":"auto"},{"end":true}]}}}]})";

TEST_F(GuardedArguments, PhyQueryReadsArgumentsZeroToThreeAndForPciFour) {
    Start(kTwoAdapters);
    const std::vector<const char*> pci = {"", "0", "5", "8", "4096"};
    const std::vector<const char*> eisa = {"", "0", "2", "3"};
    struct Case {
        const char* what;
        const std::vector<const char*>& texts;
        size_t held;  // texts in the array before the guard
        uint32_t count;
        const char* answer;  // null: refused, nothing written
    };
    const Case cases[] = {
        {"no arguments", pci, 0, 0, nullptr},
        {"one argument", pci, 1, 1, nullptr},
        {"two arguments", pci, 2, 2, nullptr},
        {"three arguments", pci, 3, 3, nullptr},
        {"PCI, four arguments", pci, 4, 4, nullptr},
        {"PCI, five arguments", pci, 5, 5, "6"},
        {"PCI, six said, five there", pci, 5, 6, "6"},
        {"PCI, nine said, five there", pci, 5, 9, "6"},
        {"EISA, four arguments", eisa, 4, 4, "9"},
        {"EISA, five said, four there", eisa, 4, 5, "9"},
        {"EISA, nine said, four there", eisa, 4, 9, "9"},
    };
    char untouched[] = "untouched";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char** argv = Arguments(c.texts, c.held);
        const size_t calls = machine->journal().size();
        char* text = untouched;
        const uint8_t returned = lib().GetPhy(c.count, argv, &text);
        if (c.answer == nullptr) {
            EXPECT_EQ(returned, 0);
            EXPECT_EQ(text, untouched);
            EXPECT_EQ(machine->journal().size(), calls) << "a refused query calls nothing";
        } else {
            EXPECT_EQ(returned, 1);
            ASSERT_NE(text, untouched);
            EXPECT_STREQ(text, c.answer);
        }
    }
}

TEST_F(GuardedArguments, AdapterListingReadsNoArgument) {
    Start(kTwoAdapters);
    testing_support::GuardedPage nothing;
    char** none = static_cast<char**>(nothing.guard());
    for (uint32_t count : {0u, 1u, 5u, 9u}) {
        SCOPED_TRACE("count " + std::to_string(count));
        char* text = nullptr;
        EXPECT_EQ(lib().FindAdapter(count, none, &text), 1);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, R"({"{""0"",""8"",""Velmar3P"",""5"",""4096"",""16"",""5""}"})");
    }
}

}  // namespace
