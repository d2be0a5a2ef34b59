// Controller reset and PHY discovery against simulated PHYs: what reaches the management
// lines, how each PHY classifies, and where a scan looks.
#include "hw/phy.h"

#include <gtest/gtest.h>

#include "hw/dio.h"
#include "tests/native/hw/hw_fixture.h"

namespace {

using hw_test::Bench;
using hw_test::Bus;
using hw_test::Phy;

constexpr uint8_t kRevision = 0x20;
constexpr uint8_t kRevision10 = 0x10;

// ---- Controller reset ------------------------------------------------------------------

TEST(ControllerReset, ResetsTheControllerThenQuietsAllThirtyTwoAddresses) {
    struct Case {
        uint32_t phyReset;
        uint16_t control;
    };
    for (const Case& c : {Case{0, 0x4C00}, Case{1, 0xCC00}, Case{3, 0xCC00}, Case{2, 0x4C00}}) {
        Bench bench(hw_test::Adapter(hw_test::StandardImage(), {Phy(7, hw_test::kPhy10Mbps)}));
        bench.Mark();
        hw::ControllerReset(bench.ioBase, c.phyReset, hw::kBusKindPci);

        ASSERT_GE(bench.portLog.size(), 1u);
        EXPECT_EQ(bench.portLog[0], (Bench::PortAccess{true, 4, 0x00, 0x8000}))
            << "the host command register is written first";
        EXPECT_EQ(bench.delays, (std::vector<uint32_t>{2, 250}));

        const hw_test::MiiBus bus = hw_test::MiiBusTrace(bench.serial);
        ASSERT_EQ(bus.driven.size(), 33u + 32 * 65) << "33 release cycles, 32 frames";
        EXPECT_EQ(bus.driven.substr(0, 33), std::string(33, 'z'));
        const auto frames = hw_test::MiiFrames(bus.driven.substr(33));
        ASSERT_EQ(frames.size(), 32u);
        for (int address = 0; address < 32; ++address) {
            const hw_test::MiiFrame& f = frames[address];
            EXPECT_TRUE(f.wellFormed) << address;
            EXPECT_EQ(f.opcode, "01") << address;
            EXPECT_EQ(f.phy, address);
            EXPECT_EQ(f.reg, 0) << address;
            EXPECT_EQ(f.data, c.control) << address;
        }
        EXPECT_EQ(bus.samples, "") << "nothing is read back";
        const auto* controller = bench.machine->PciAdapter(0, 4, 0);
        ASSERT_NE(controller, nullptr);
        EXPECT_TRUE(controller->serialIo() & hw_test::kPhyResetRelease);
    }
}

TEST(ControllerReset, WritesThatDependOnRevisionAndBus) {
    struct Case {
        const char* what;
        Bus bus;
        uint8_t revision;
        bool eisaPort;
        bool networkConfig;
    };
    const Case cases[] = {
        {"PCI, revision 0x20", Bus::Pci, 0x20, false, true},
        {"PCI, revision 0x10", Bus::Pci, 0x10, false, false},
        {"EISA, revision 0x30", Bus::Eisa, 0x30, true, true},
        {"EISA, revision 0x10", Bus::Eisa, 0x10, true, false},
    };
    for (const Case& c : cases) {
        Bench bench(hw_test::Adapter(hw_test::StandardImage(), {}, c.revision), c.bus);
        bench.Mark();
        hw::ControllerReset(bench.ioBase, 1,
                            c.bus == Bus::Pci ? hw::kBusKindPci : hw::kBusKindEisa);
        // Before the first SerialIo access: command, [EISA port], revision read,
        // [NetworkConfig 0x80].
        std::vector<Bench::PortAccess> expected = {{true, 4, 0x00, 0x8000}};
        if (c.eisaPort) {
            expected.push_back({true, 1, 0xCE8, 0});
        }
        expected.push_back({true, 2, 0x08, 0x0C});
        expected.push_back({false, 1, 0x0C, c.revision});
        if (c.networkConfig) {
            expected.push_back({true, 2, 0x08, 0x04});
            expected.push_back({true, 1, 0x0C, 0x80});
        }
        expected.push_back({true, 2, 0x08, 0x01});
        ASSERT_GE(bench.portLog.size(), expected.size()) << c.what;
        EXPECT_EQ(std::vector<Bench::PortAccess>(bench.portLog.begin(),
                                                 bench.portLog.begin() + expected.size()),
                  expected)
            << c.what;

        // host command 1 + [EISA 1] + revision 2 + [NetworkConfig 2] + PhyResetRelease 4
        // + release 4 + 33 cycles x 8 + 32 writes x 672 = 21781 for PCI, revision not 0x10.
        uint64_t accesses = 1 + 2 + 4 + 4 + 33 * 8 + 32 * 672;
        accesses += c.eisaPort ? 1 : 0;
        accesses += c.networkConfig ? 2 : 0;
        EXPECT_EQ(bench.Accesses(), accesses) << c.what;
    }
    Bench bench(hw_test::Adapter(hw_test::StandardImage(), {}, 0x20));
    bench.Mark();
    hw::ControllerReset(bench.ioBase, 1, hw::kBusKindPci);
    EXPECT_EQ(bench.Accesses(), 21781u);
    EXPECT_EQ(bench.Reads(), 5445u);
}

TEST(ControllerReset, QuietWriteReachesEveryPhy) {
    Bench bench(hw_test::Adapter(hw_test::StandardImage(),
                                 {Phy(0, hw_test::kPhy10Mbps), Phy(19, hw_test::kPhyNational),
                                  Phy(31, hw_test::kPhy100Mbps)}));
    hw::ControllerReset(bench.ioBase, 0, hw::kBusKindPci);
    const auto* controller = bench.machine->PciAdapter(0, 4, 0);
    ASSERT_NE(controller, nullptr);
    for (unsigned address : {0u, 19u, 31u}) {
        ASSERT_NE(controller->phy(address), nullptr);
        EXPECT_EQ(controller->phy(address)->Read(0), 0x4C00) << address;
    }
}

// ---- PHY discovery ---------------------------------------------------------------------

struct Found {
    uint8_t kind, cls;
    uint16_t info;
};

// Discovery on a bench that has been reset as initialisation leaves it.
Found Discover(Bench& bench, int32_t selector = -1, hw::PhyFields start = {0, 7, 0x4FFF}) {
    hw::ControllerReset(bench.ioBase, 1, hw::kBusKindPci);
    bench.Mark();
    hw::PhyFields phy = start;
    hw::PhyDiscover(bench.ioBase, &phy, selector);
    return {phy.PhyKind, phy.PhyClass, phy.PhyInfo};
}

// The addresses of the status reads of a discovery, in order.
std::vector<int> StatusReads(const Bench& bench) {
    std::vector<int> addresses;
    for (const auto& f : hw_test::MiiFrames(hw_test::MiiBusTrace(bench.serial).driven)) {
        if (f.opcode == "10" && f.reg == 1) {
            addresses.push_back(f.phy);
        }
    }
    return addresses;
}

TEST(PhyDiscover, Classification) {
    // PhyInfo starts as 0x4FFF (flag 14 set, bits 5-11 set, address 31) and PhyClass as 7:
    // bits 5-11 survive every row, and "unchanged" keeps the 7.
    constexpr uint16_t kKept = 0x0FE0;
    struct Case {
        const char* what;
        std::vector<sim::PhyConfig> phys;
        uint8_t kind, cls;
        uint16_t flags, address;
    };
    const Case cases[] = {
        {"0x40005010", {Phy(1, 0x40005010)}, 1, 1, 0x9000, 1},
        {"0x4000501F, only the revision differs", {Phy(1, 0x4000501F)}, 1, 1, 0x9000, 1},
        {"0x40005020", {Phy(3, 0x40005020)}, 2, 1, 0x8000, 3},
        {"0x20005C00 at 2", {Phy(2, 0x20005C00)}, 5, 2, 0x9000, 2},
        {"0x20005C07 at 2", {Phy(2, 0x20005C07)}, 5, 2, 0x9000, 2},
        {"0x20005C00 at 1", {Phy(1, 0x20005C00)}, 3, 2, 0xB000, 1},
        {"0x20005C00 at 30", {Phy(30, 0x20005C00)}, 3, 2, 0xB000, 30},
        {"unlisted", {Phy(4, 0x00437410)}, 0, 7, 0xB000, 0},
        {"listed but without the extended bit", {Phy(4, 0x40005010, 0x7808)}, 0, 7, 0xB000, 0},
        {"no PHY", {}, 0, 7, 0xB000, 0},
    };
    for (const Case& c : cases) {
        Bench bench(hw_test::Adapter(hw_test::StandardImage(), c.phys, kRevision));
        const Found f = Discover(bench);
        EXPECT_EQ(f.kind, c.kind) << c.what;
        EXPECT_EQ(f.cls, c.cls) << c.what;
        EXPECT_EQ(f.info, c.flags | kKept | c.address) << c.what << std::hex << " 0x" << f.info;
    }
}

// A National class left in the block from before is no licence to touch the control
// register: only a PHY classified as National now gets the write back.
TEST(PhyDiscover, StaleNationalClassWritesNoControl) {
    struct Case {
        const char* what;
        sim::PhyConfig phy;
        uint32_t frames;  // status reads up to the PHY, then its identifier reads
    };
    const Case cases[] = {
        {"unlisted PHY at 3", Phy(3, 0x00437410), 4 + 2},
        {"listed PHY without the extended bit at 2", Phy(2, hw_test::kPhy10Mbps, 0x7808), 3},
    };
    for (const Case& c : cases) {
        Bench bench(hw_test::Adapter(hw_test::StandardImage(), {c.phy}, kRevision));
        const Found f = Discover(bench, -1, {0, hw::kPhyClassNational, 0});
        EXPECT_EQ(f.kind, hw::kPhyKindNone) << c.what;
        EXPECT_EQ(f.cls, hw::kPhyClassNational) << c.what << ": the class is left as it was";
        EXPECT_EQ(f.info, 0xB000) << c.what;
        const auto frames = hw_test::MiiFrames(hw_test::MiiBusTrace(bench.serial).driven);
        ASSERT_EQ(frames.size(), c.frames) << c.what;
        for (const hw_test::MiiFrame& frame : frames) {
            EXPECT_EQ(frame.opcode, "10") << c.what;
            EXPECT_NE(frame.reg, 0) << c.what;
        }
    }
}

TEST(PhyDiscover, ManagementDataLowMeansNoManagementAndNoFrame) {
    sim::AdapterConfig adapter =
        hw_test::Adapter(hw_test::StandardImage(), {Phy(1, hw_test::kPhy100Mbps)});
    adapter.mgmtDataIdle = false;
    Bench bench(adapter);
    const Found f = Discover(bench, -1, {0, 7, 0xAFFF});
    EXPECT_EQ(f.kind, 1);
    EXPECT_EQ(f.cls, 0);
    EXPECT_EQ(f.info, 0x5000 | 0x0FE0) << std::hex << f.info;
    EXPECT_EQ(hw_test::MiiBusTrace(bench.serial).driven, "") << "not one clock cycle";
    EXPECT_EQ(bench.Accesses(), 2u) << "one test of the line";
}

TEST(PhyDiscover, WhereTheScanLooks) {
    struct Case {
        const char* what;
        uint8_t revision;
        int32_t selector;
        std::vector<sim::PhyConfig> phys;
        std::vector<int> reads;  // status reads, by address
        uint8_t kind;
        uint16_t address;
    };
    std::vector<int> upTo30, upTo31;
    for (int a = 0; a <= 31; ++a) {
        upTo31.push_back(a);
    }
    upTo30.assign(upTo31.begin(), upTo31.end() - 1);
    const Case cases[] = {
        {"revision 0x10 never scans 31",
         kRevision10,
         -1,
         {Phy(31, hw_test::kPhy10Mbps)},
         upTo30,
         0,
         0},
        {"other revisions scan 31", kRevision, -1, {Phy(31, hw_test::kPhy10Mbps)}, upTo31, 1, 31},
        {"revision 0x10, selector 31",
         kRevision10,
         31,
         {Phy(31, hw_test::kPhy10Mbps)},
         {31},
         1,
         31},
        {"selector 40 reads 31 only", kRevision10, 40, {Phy(31, hw_test::kPhy10Mbps)}, {31}, 1, 31},
        {"selector -2 reads 31 only", kRevision, -2, {Phy(0, hw_test::kPhy10Mbps)}, {31}, 0, 0},
        {"selector names the PHY",
         kRevision,
         5,
         {Phy(2, hw_test::kPhy100Mbps), Phy(5, hw_test::kPhy10Mbps)},
         {5},
         1,
         5},
        {"selector names an empty address", kRevision, 6, {Phy(5, hw_test::kPhy10Mbps)}, {6}, 0, 0},
        {"the first answer ends the scan",
         kRevision,
         -1,
         {Phy(3, hw_test::kPhy100Mbps), Phy(4, hw_test::kPhy10Mbps)},
         {0, 1, 2, 3},
         2,
         3},
        {"an unlisted PHY at 0 hides a listed one at 5",
         kRevision,
         -1,
         {Phy(0, 0x12345670), Phy(5, hw_test::kPhy10Mbps)},
         {0},
         0,
         0},
    };
    for (const Case& c : cases) {
        Bench bench(hw_test::Adapter(hw_test::StandardImage(), c.phys, c.revision));
        const Found f = Discover(bench, c.selector);
        EXPECT_EQ(StatusReads(bench), c.reads) << c.what;
        EXPECT_EQ(f.kind, c.kind) << c.what;
        EXPECT_EQ(f.info & 0x1F, c.address) << c.what;
    }
}

TEST(PhyDiscover, NationalPhyControlIsWrittenBackWithoutItsResetBit) {
    // A controller reset that does not reset the PHYs leaves the quiet bits in control;
    // discovery reads them and writes them back as read, reset bit clear.
    for (uint8_t address : {1, 2}) {
        Bench bench(
            hw_test::Adapter(hw_test::StandardImage(), {Phy(address, hw_test::kPhyNational)}));
        const auto* controller = bench.machine->PciAdapter(0, 4, 0);
        ASSERT_NE(controller, nullptr);
        hw::ControllerReset(bench.ioBase, 0, hw::kBusKindPci);  // control now 0x4C00
        bench.Mark();
        hw::PhyFields phy = {0, 0, 0};
        hw::PhyDiscover(bench.ioBase, &phy, -1);
        const auto frames = hw_test::MiiFrames(hw_test::MiiBusTrace(bench.serial).driven);
        // Status reads up to the PHY, registers 2 and 3, control read, control write.
        ASSERT_EQ(frames.size(), address + 1u + 4u);
        const hw_test::MiiFrame& read0 = frames[frames.size() - 2];
        const hw_test::MiiFrame& write0 = frames.back();
        EXPECT_EQ(read0.opcode, "10");
        EXPECT_EQ(read0.reg, 0);
        EXPECT_EQ(write0.opcode, "01");
        EXPECT_EQ(write0.phy, address);
        EXPECT_EQ(write0.reg, 0);
        EXPECT_EQ(write0.data, 0x4C00);
        EXPECT_EQ(controller->phy(address)->Read(0), 0x4C00);
    }
    // The other kinds are left alone.
    Bench bench(hw_test::Adapter(hw_test::StandardImage(), {Phy(1, hw_test::kPhy10Mbps)}));
    Discover(bench);
    const auto frames = hw_test::MiiFrames(hw_test::MiiBusTrace(bench.serial).driven);
    ASSERT_EQ(frames.size(), 4u) << "status at 0 and 1, then registers 2 and 3";
}

// ControllerReset's reset lasts some frames and leaves control at its default (0x3000).
// Between a PHY's reset write and discovery's read of control 34 frames pass, whatever its
// address (the writes above it, the status reads up to it, the identifier): a PHY slow
// enough reads bit 15 set there, and the write back must not start a second reset.
TEST(PhyDiscover, ControlWrittenBackWhileTheResetEnds) {
    struct Case {
        uint32_t resetFrames;
        uint16_t read;        // what the control read answers
        uint32_t ignored;     // writes the PHY ignored (the write back, still in reset)
        uint32_t framesLeft;  // of its reset when discovery returns
    };
    const Case cases[] = {
        {0, 0x3000, 0, 0},  {sim::kDefaultResetFrames, 0x3000, 0, 0},
        {34, 0x3000, 0, 0}, {35, 0xB000, 0, 0},
        {36, 0xB000, 0, 0}, {37, 0xB000, 1, 1},
        {40, 0xB000, 1, 4},
    };
    for (uint8_t address : {1, 2, 30}) {
        for (const Case& c : cases) {
            sim::PhyConfig national = Phy(address, hw_test::kPhyNational);
            national.control = 0x3000;
            national.resetFrames = c.resetFrames;
            Bench bench(hw_test::Adapter(hw_test::StandardImage(), {national}));
            const Found f = Discover(bench);
            ASSERT_NE(f.kind, 0);
            const hw_test::MiiBus bus = hw_test::MiiBusTrace(bench.serial);
            const auto frames = hw_test::MiiFrames(bus.driven);
            ASSERT_GE(frames.size(), 2u);
            ASSERT_GE(bus.samples.size(), 16u);
            // The control read's sixteen data bits are the last samples taken.
            EXPECT_EQ(bus.samples.substr(bus.samples.size() - 16), hw_test::Bits(c.read, 16))
                << c.resetFrames << " at " << int(address);
            EXPECT_EQ(frames.back().data, 0x3000) << c.resetFrames << " at " << int(address);
            const sim::Phy* phy = bench.machine->PciAdapter(0, 4, 0)->phy(address);
            EXPECT_EQ(phy->ignoredWrites(), c.ignored) << c.resetFrames;
            EXPECT_EQ(phy->resetFramesLeft(), c.framesLeft) << c.resetFrames;
            EXPECT_EQ(phy->Read(0), c.framesLeft ? 0xB000 : 0x3000) << c.resetFrames;
        }
    }
}

TEST(PhyDiscover, PhyThatFallsSilentAfterTheStatusRead) {
    // Registers 2 and 3 read as 0: identifier 0, no kind.
    sim::PhyConfig phy = Phy(4, hw_test::kPhy10Mbps);
    phy.silentAfterReads = 1;
    Bench bench(hw_test::Adapter(hw_test::StandardImage(), {phy}));
    const Found f = Discover(bench, -1, {0, 0, 0});
    EXPECT_EQ(f.kind, 0);
    EXPECT_EQ(f.info, 0xB000);

    // A National PHY that answers status and identifier, then nothing: its control register
    // reads as 0 and 0 is written back.
    sim::PhyConfig national = Phy(2, hw_test::kPhyNational);
    national.silentAfterReads = 3;
    Bench second(hw_test::Adapter(hw_test::StandardImage(), {national}));
    const Found g = Discover(second, -1, {0, 0, 0});
    EXPECT_EQ(g.kind, 5);
    EXPECT_EQ(g.info, 0x9002);
    const auto frames = hw_test::MiiFrames(hw_test::MiiBusTrace(second.serial).driven);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().opcode, "01");
    EXPECT_EQ(frames.back().data, 0);
}

TEST(PhyDiscover, Cost) {
    // PHY 0x40005010 at address 1 after the reset: line test 2, revision read 2, status
    // at 0 unanswered 602, status at 1 answered 634, registers 2 and 3 answered 2 x 634:
    // 2508 accesses.  Reads: 1 + 1 + 151 + 3 x 167 = 654.
    Bench bench(hw_test::Adapter(hw_test::StandardImage(), {Phy(1, hw_test::kPhy10Mbps)}));
    Discover(bench);
    EXPECT_EQ(bench.Accesses(), 2508u);
    EXPECT_EQ(bench.Reads(), 654u);
}

// The identifier registers are read only from a PHY whose status has the extended-
// capability bit: without it the scan moves on after the status read.
TEST(PhyDiscover, IdentifierReadOnlyWithTheExtendedStatusBit) {
    struct Case {
        const char* what;
        uint16_t status;
        std::vector<int> identifierReads;  // register numbers read at address 4, in order
    };
    const Case cases[] = {
        {"extended bit set", hw_test::kStatusExtended, {2, 3}},
        {"extended bit clear", 0x7808, {}},
    };
    for (const Case& c : cases) {
        Bench bench(
            hw_test::Adapter(hw_test::StandardImage(), {Phy(4, 0x40005010, c.status)}, kRevision));
        Discover(bench);
        std::vector<int> identifierReads;
        bool statusRead = false;
        for (const auto& f : hw_test::MiiFrames(hw_test::MiiBusTrace(bench.serial).driven)) {
            if (f.opcode != "10") {
                continue;
            }
            statusRead = statusRead || (f.phy == 4 && f.reg == 1);
            if (f.reg == 2 || f.reg == 3) {
                EXPECT_EQ(f.phy, 4) << c.what;
                identifierReads.push_back(f.reg);
            }
        }
        EXPECT_TRUE(statusRead) << c.what;
        EXPECT_EQ(identifierReads, c.identifierReads) << c.what;
    }
}

}  // namespace
