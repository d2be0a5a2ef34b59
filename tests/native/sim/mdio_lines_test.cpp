// The management bus as strict as real clause 22 PHYs: a reset that lasts frames, PHYs
// answering the broadcast address, and the count of every breach of the line discipline,
// driven write by write through SerialIo.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "line_rig.h"

namespace {

using line_rig::Phy;
using line_rig::Rig;
using line_rig::WithPhys;

// ---- PHY reset -------------------------------------------------------------------------

TEST(PhyReset, Bit15ReadsSetForTheConfiguredFramesToAnyAddress) {
    // After the reset write of 0xCC00, `others` frames to another address, then control
    // reads: the configured 0x3100, with bit 15 while the reset lasts.
    struct Case {
        uint32_t resetFrames;
        unsigned others;
        std::vector<int> reads;
    };
    const Case cases[] = {
        {0, 0, {0x3100}},
        {1, 0, {0xB100, 0x3100}},
        {2, 0, {0xB100, 0xB100, 0x3100}},
        {5, 3, {0xB100, 0xB100, 0x3100}},
        {5, 5, {0x3100}},
        {5, 1, {0xB100, 0xB100, 0xB100, 0xB100, 0x3100}},
    };
    for (const Case& c : cases) {
        Rig r(WithPhys({Phy(1, 0x7809, false, c.resetFrames)}));
        r.MiiWrite(1, 0, 0xCC00);
        for (unsigned i = 0; i < c.others; ++i) {
            EXPECT_EQ(r.MiiRead(9, 1), -1);
        }
        std::vector<int> reads;
        for (size_t i = 0; i < c.reads.size(); ++i) {
            reads.push_back(r.MiiRead(1, 0));
        }
        EXPECT_EQ(reads, c.reads) << c.resetFrames << " frames, " << c.others << " others";
        EXPECT_FALSE(r.adapter()->phy(1)->resetting());
    }
}

TEST(PhyReset, WritesDuringTheResetAreIgnored) {
    Rig r(WithPhys({Phy(1, 0x7809, false, 3)}));
    r.MiiWrite(1, 4, 0x01E1);
    const uint32_t resets = r.adapter()->phy(1)->resets();
    r.MiiWrite(1, 0, 0x8000);
    r.MiiWrite(1, 4, 0x1234);  // frame 1 of the reset
    r.MiiWrite(1, 0, 0x0100);  // frame 2: neither a new reset nor new bits
    EXPECT_EQ(r.MiiRead(1, 0), 0xB100) << "frame 3: still resetting, control at its default";
    EXPECT_EQ(r.adapter()->phy(1)->ignoredWrites(), 2u);
    EXPECT_EQ(r.MiiRead(1, 4), 0x0000) << "registers at their defaults, the writes lost";
    r.MiiWrite(1, 4, 0x1678);
    EXPECT_EQ(r.MiiRead(1, 4), 0x1678) << "writes taken again";
    EXPECT_EQ(r.adapter()->phy(1)->resets(), resets + 1);
}

// ---- Silence after the reset line's release ------------------------------------------

TEST(PhySilence, APhyWakesOnItsOwnWhileTheBusFollowsEveryFrame) {
    // A PHY at 2 silent for `silent` cycles after the release, one at 3 never: a status
    // read of each, 65 cycles apiece, from the release on, then the line held in reset
    // and released again, and the same two reads.
    struct Case {
        uint32_t silent;
        int second;  // what the read of the silent PHY, the second frame, gets
    };
    for (const Case& c : {Case{0, 0x7809}, Case{64, 0x7809}, Case{65, 0x7809}, Case{66, -1}}) {
        sim::PhyConfig sleepy = Phy(2, 0x7809);
        sleepy.silentCyclesAfterRelease = c.silent;
        Rig r(WithPhys({sleepy, Phy(3, 0x782D)}));
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(r.MiiRead(3, 1), 0x782D) << c.silent << " round " << round;
            EXPECT_EQ(r.MiiRead(2, 1), c.second) << c.silent << " round " << round;
            r.Put(0);  // PhyResetRelease clear: both PHYs held
            r.Put(line_rig::kRelease);
        }
        EXPECT_EQ(r.adapter()->mdio().readFrames(), 4u) << c.silent;
        EXPECT_EQ(r.adapter()->mgmtViolations().total(), 0u) << c.silent;
    }
}

// ---- Broadcast address -----------------------------------------------------------------

TEST(PhyBroadcast, AnswersAddressZeroTooAndZerosWinWhenTwoAnswer) {
    struct Case {
        const char* what;
        std::vector<sim::PhyConfig> phys;
        std::vector<int> statusAt;  // status read at addresses 0 to 5
    };
    const Case cases[] = {
        {"a broadcast PHY at 5", {Phy(5, 0x7809, true)}, {0x7809, -1, -1, -1, -1, 0x7809}},
        {"the same PHY without the option", {Phy(5, 0x7809)}, {-1, -1, -1, -1, -1, 0x7809}},
        {"a PHY at 0 and a broadcast PHY at 4: both drive address 0",
         {Phy(0, 0x7849), Phy(4, 0x782D, true)},
         {0x7809, -1, -1, -1, 0x782D, -1}},
        {"two broadcast PHYs",
         {Phy(2, 0x00FF, true), Phy(3, 0x0F0F, true)},
         {0x000F, -1, 0x00FF, 0x0F0F, -1, -1}},
    };
    for (const Case& c : cases) {
        Rig r(WithPhys(c.phys));
        std::vector<int> status;
        for (unsigned address = 0; address <= 5; ++address) {
            status.push_back(r.MiiRead(address, 1));
        }
        EXPECT_EQ(status, c.statusAt) << c.what;
        EXPECT_EQ(r.adapter()->mgmtViolations().total(), 0u) << c.what;
    }
    // A write to address 0 reaches every PHY that answers there.
    Rig r(WithPhys({Phy(0, 0x7809), Phy(4, 0x7809, true), Phy(6, 0x7809)}));
    r.MiiWrite(0, 4, 0x01E1);
    EXPECT_EQ(r.adapter()->phy(0)->Read(4), 0x01E1);
    EXPECT_EQ(r.adapter()->phy(4)->Read(4), 0x01E1);
    EXPECT_EQ(r.adapter()->phy(6)->Read(4), 0x0000);
}

// ---- Management line discipline ----------------------------------------------------------

TEST(MdioLineDiscipline, EachBreachIsCountedByKind) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> run;
        uint64_t clockWithData, driven;
    };
    const Case cases[] = {
        {"a read and a write frame",
         [](Rig& r) {
             r.MiiRead(1, 1);
             r.MiiWrite(1, 4, 0x1234);
         },
         0, 0},
        {"a read nobody answers", [](Rig& r) { r.MiiRead(7, 1); }, 0, 0},
        {"data moved as MDC rose, twice",
         [](Rig& r) {
             r.Mgmt(false, false);
             r.Mgmt(true, true);
             r.Mgmt(false, true);
             r.Mgmt(true, std::nullopt);
         },
         2, 0},
        {"data moved as MDC fell: allowed",
         [](Rig& r) {
             r.Mgmt(false, true);
             r.Mgmt(true, true);
             r.Mgmt(false, false);
             r.Mgmt(true, false);
         },
         0, 0},
        {"driving the first turnaround bit only: allowed",
         [](Rig& r) {
             r.Header(0b10, 1, 1);
             r.Mgmt(false, true);
             r.Mgmt(false, std::nullopt);
             for (int i = 0; i < 19; ++i) {
                 r.Cycle(std::nullopt);
             }
         },
         0, 0},
        {"driving from the turnaround through the answer",
         // The write of edge R+1, a fall and a rise for each of R+2 .. R+17, the fall
         // before R+18: 34 writes.
         [](Rig& r) {
             r.Header(0b10, 1, 1);
             for (int i = 0; i < 18; ++i) {
                 r.Cycle(true);
             }
         },
         0, 34},
        {"driving the same bits where nobody answers",
         [](Rig& r) {
             r.Header(0b10, 7, 1);
             for (int i = 0; i < 18; ++i) {
                 r.Cycle(true);
             }
         },
         0, 34},
    };
    for (const Case& c : cases) {
        Rig r(WithPhys({Phy(1, 0x7809)}));
        c.run(r);
        const sim::MdioViolations& v = r.adapter()->mgmtViolations();
        EXPECT_EQ(v.clockWithData, c.clockWithData) << c.what;
        EXPECT_EQ(v.drivenWhilePhyOwns, c.driven) << c.what;
        EXPECT_EQ(r.bench.machine.stats().mii_line_violations, c.clockWithData + c.driven)
            << c.what;
        EXPECT_EQ(r.bench.machine.stats().eeprom_line_violations, 0u) << c.what;
    }
}

}  // namespace
