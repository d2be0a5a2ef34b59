// The adapter list at the limit of its 1023-character text: an item goes in only if it,
// its separator and the closing brace still fit, and an item that fits exactly does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/machine_library.h"

namespace {

using testing_support::MachineLibrary;

constexpr size_t kTextLimit = 1023;  // characters, the terminator aside

std::string Item(int device, int ioBase, int interrupt) {
    const std::string q = "\"\"";
    return "\"{" + q + "0" + q + "," + q + std::to_string(device) + q + "," + q + "Velmar3P" + q +
           "," + q + "5" + q + "," + q + std::to_string(ioBase) + q + "," + q + "16" + q + "," + q +
           std::to_string(interrupt) + q + "}\"";
}

using ListLimit = MachineLibrary;

TEST_F(ListLimit, ItemThatFitsExactlyGoesInOneOverStaysOut) {
    // Seventeen adapters of 59-character items fill 1021 characters; each I/O base of five
    // digits adds one.
    struct Case {
        const char* what;
        int wideBases;  // the last this many adapters get a five-digit I/O base
        size_t length;  // of the whole list
        size_t listed;  // items in it
    };
    const Case cases[] = {
        {"two characters to spare", 0, 1021, 17},
        {"one character to spare", 1, 1022, 17},
        {"exact fit", 2, 1023, 17},
        {"one over: the last item stays out", 3, 1 + 16 * 59 + 2 + 15 + 1, 16},
    };
    constexpr int kAdapters = 17;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string pci;
        std::vector<std::string> items;
        for (int i = 0; i < kAdapters; ++i) {
            const int device = 10 + i;
            const int ioBase = i >= kAdapters - c.wideBases ? 0x2800 + 0x10 * i : 0x1000 + 0x10 * i;
            pci += std::string(i ? "," : "") + R"({"bus":0,"device":)" + std::to_string(device) +
                   R"(,"function":0,"vendor_id":"0x1E5A","device_id":"0xC210","command":"0x0001",
                   "interrupt_line":100,"bars":[{"io":)" +
                   std::to_string(ioBase) + R"(,"size":16}]})";
            items.push_back(Item(device, ioBase, 100));
        }
        Start(R"({"pci":[)" + pci + "]}");
        std::string expected = "{";
        for (size_t i = 0; i < c.listed; ++i) {
            expected += (i ? "," : "") + items[i];
        }
        expected += "}";
        const std::string listed = FindAdapter();
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(listed.size(), c.length);
        EXPECT_LE(listed.size(), kTextLimit);
        EXPECT_TRUE(library.Unload());
        host::Bind(nullptr);
    }
}

}  // namespace
