// The EEPROM's two-wire bus: the bits on the lines, the random read, failures and cost.
#include "hw/eeprom.h"

#include <gtest/gtest.h>

#include "tests/native/hw/hw_fixture.h"

namespace {

using hw_test::Bench;
using hw_test::Bits;
using hw_test::Strip;

hw_test::EepromImage Patterned() {
    hw_test::EepromImage image;
    for (uint32_t i = 0; i < 256; ++i) {
        image.bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    return image;
}

// Whether the EEPROM of the timing corner in progress still holds its acknowledge of the
// offset when the library takes the line back after it: the read of that read-modify-write
// comes two accesses after the clock falls.
bool AcknowledgeHeldOver() {
    return hw_test::EepromTiming() > 2;
}

// One random read as the bus shows it: start, write select, offset, a start again, read
// select, eight bits the EEPROM drives, the clock without an acknowledge; the stop's clock
// high is still open at the end.  A slow EEPROM still holds its acknowledge of the offset
// when the library drives the line again after it: the read-modify-write takes that 0 in,
// and the start again becomes a stop and a start.
std::string RandomRead(uint8_t offset) {
    return Strip("S 10100000 z " + Bits(offset, 8) + " z " + (AcknowledgeHeldOver() ? "P" : "") +
                 "S 10100001 z zzzzzzzz z");
}

TEST(EepromRead, ReadOfOffset5ASendsA0_5A_A1EachBitBeforeItsClock) {
    Bench bench(hw_test::Adapter(Patterned(), {}));
    bench.Mark();
    uint8_t byte = 0;
    EXPECT_EQ(hw::EepromReadByte(bench.ioBase, 0x5A, &byte), hw::kOk);
    EXPECT_EQ(byte, Patterned().bytes[0x5A]);
    // '!' would mark a write that moved clock and data together: none.
    EXPECT_EQ(hw_test::EepromBusTrace(bench.serial), RandomRead(0x5A));
}

// The library samples the line only while the clock is high: the three acknowledges (0),
// then the byte's bits, highest first.  A sample taken with the clock low reads a bit that
// is valid on some parts and not on others.
TEST(EepromRead, EverySampleIsTakenWithTheClockHigh) {
    Bench bench(hw_test::Adapter(Patterned(), {}));
    bench.Mark();
    uint8_t byte = 0;
    ASSERT_EQ(hw::EepromReadByte(bench.ioBase, 0x5A, &byte), hw::kOk);
    EXPECT_EQ(hw_test::EepromSamples(bench.serial), "000" + Bits(Patterned().bytes[0x5A], 8));
}

TEST(EepromRead, OnTheWireTheEepromAcknowledgesAndDrivesTheByte) {
    Bench bench(hw_test::Adapter(Patterned(), {}));
    sim::Controller* controller = bench.machine->PciAdapter(0, 4, 0);
    ASSERT_NE(controller, nullptr);
    controller->SetSerialLog(true);
    uint8_t byte = 0;
    ASSERT_EQ(hw::EepromReadByte(bench.ioBase, 0x5A, &byte), hw::kOk);
    // Acknowledges (0) after each of the three bytes the controller sends, the byte itself
    // from the EEPROM, then the released line (1): the reader's no-acknowledge.
    EXPECT_EQ(hw_test::EepromWireTrace(controller->serialLog()),
              Strip("S 10100000 0 " + Bits(0x5A, 8) + " 0 " + (AcknowledgeHeldOver() ? "P" : "") +
                    "S 10100001 0 " + Bits(Patterned().bytes[0x5A], 8) + " 1"));
    EXPECT_EQ(controller->eepromViolations().total(), 0u);
}

TEST(EepromRead, ConsecutiveReadsEachStartAfresh) {
    Bench bench(hw_test::Adapter(Patterned(), {}));
    bench.Mark();
    uint8_t bytes[3] = {};
    EXPECT_EQ(hw::EepromRead(bench.ioBase, 0x10, 3, bytes), hw::kOk);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bytes[i], Patterned().bytes[0x10 + i]);
    }
    EXPECT_EQ(hw_test::EepromBusTrace(bench.serial),
              RandomRead(0x10) + RandomRead(0x11) + RandomRead(0x12));
}

// The EEPROM's output may change anywhere from at once to tAA after the falling edge: only
// a sample taken while the clock is high reads the bit at every corner, and no read may
// breach the line discipline or raise the clock before the output is valid.
TEST(EepromRead, EveryByteOfTheImageReadsBack) {
    Bench bench(hw_test::Adapter(Patterned(), {}));
    uint8_t all[256] = {};
    EXPECT_EQ(hw::EepromRead(bench.ioBase, 0, 256, all), hw::kOk);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(all[i], Patterned().bytes[i]) << "offset " << i;
    }
    const sim::Controller& controller = *bench.machine->PciAdapter(0, 4, 0);
    const sim::LineViolations& v = controller.eepromViolations();
    EXPECT_EQ(v.conditionInsideByte, 0u);
    EXPECT_EQ(v.clockWithData, 0u);
    EXPECT_EQ(v.drivenWhileTargetOwns, 0u);
    EXPECT_EQ(controller.eepromTimingViolations(), 0u);
}

TEST(EepromRead, OneByteReadCost) {
    // Read-modify-writes (4 accesses, 1 read each) and tests (2 accesses, 1 read):
    //   write select: start 5 + 7 select bits x 3 + direction 3 + acknowledge 4 (release,
    //     clock up, clock down, drive again) = 33 RMW, 1 test
    //   offset: 8 bits x 3 = 24 RMW; acknowledge 4 RMW, 1 test
    //   read select: 5 + 21 + 3 + acknowledge 3 (line kept released) = 32 RMW, 1 test
    //   data: 8 x (clock up, clock down) = 16 RMW, 8 tests
    //   no-acknowledge clock 2 RMW, stop 4 RMW
    //   = 115 RMW, 11 tests: 460 + 22 = 482 accesses, 115 + 11 = 126 reads.
    Bench bench(hw_test::Adapter(Patterned(), {}));
    bench.Mark();
    uint8_t byte = 0;
    EXPECT_EQ(hw::EepromReadByte(bench.ioBase, 0x33, &byte), hw::kOk);
    EXPECT_EQ(bench.Accesses(), 482u);
    EXPECT_EQ(bench.Reads(), 126u);
}

TEST(EepromRead, OffsetsPastTheEndNeverReachTheBus) {
    Bench bench(hw_test::Adapter(Patterned(), {}));
    for (uint32_t offset : {256u, 0x1000u, 0xFFFFFFFFu}) {
        bench.Mark();
        uint8_t byte = 0xAA;
        EXPECT_EQ(hw::EepromReadByte(bench.ioBase, offset, &byte), hw::kEepromOffsetRange);
        EXPECT_EQ(byte, 0);
        EXPECT_EQ(bench.Accesses(), 0u);
    }
}

TEST(EepromRead, ReadRunningPastTheEndStopsThere) {
    Bench bench(hw_test::Adapter(Patterned(), {}));
    uint8_t bytes[3] = {0xCC, 0xCC, 0xCC};
    EXPECT_EQ(hw::EepromRead(bench.ioBase, 255, 2, bytes), hw::kEepromOffsetRange);
    EXPECT_EQ(bytes[0], Patterned().bytes[255]);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0xCC);
}

TEST(EepromRead, CountZeroTouchesNothing) {
    Bench bench(hw_test::Adapter(Patterned(), {}));
    bench.Mark();
    uint8_t byte = 0xCC;
    EXPECT_EQ(hw::EepromRead(bench.ioBase, 0, 0, &byte), hw::kOk);
    EXPECT_EQ(byte, 0xCC);
    EXPECT_EQ(bench.Accesses(), 0u);
}

TEST(EepromRead, AbsentEepromFailsAtTheFirstSelect) {
    sim::AdapterConfig adapter = hw_test::Adapter(Patterned(), {});
    adapter.eeprom.reset();
    Bench bench(adapter);
    bench.Mark();
    uint8_t byte = 0xAA;
    EXPECT_EQ(hw::EepromReadByte(bench.ioBase, 0x20, &byte), hw::kEepromNoAck);
    EXPECT_EQ(byte, 0);
    // Start, select, an acknowledge clock nobody answered; no stop (the next start cleans up).
    EXPECT_EQ(hw_test::EepromBusTrace(bench.serial), "S10100000z");
    EXPECT_EQ(bench.Accesses(), 33u * 4 + 2);
}

TEST(EepromRead, EepromThatFallsSilentMidRead) {
    // A byte read takes three acknowledges (write select, offset, read select).  The
    // EEPROM gives `acks` of them and then neither acknowledges nor drives: the second
    // byte fails at each of its three acknowledges in turn.  Silent right after the first
    // byte's read select, it does not drive that byte either: the released line reads 0xFF.
    struct Case {
        uint32_t acks;
        const char* where;
        uint8_t first;
        size_t traceBits;  // bus trace length of the failing byte
    };
    const uint8_t good = Patterned().bytes[0x40];
    // The read select fails after the start again, which a slow EEPROM turns into a stop
    // and a start: one mark more.
    const size_t stop = AcknowledgeHeldOver() ? 1 : 0;
    for (const Case& c : {Case{3, "write select", 0xFF, 10}, Case{4, "offset", good, 19},
                          Case{5, "read select", good, 29 + stop}}) {
        sim::AdapterConfig adapter = hw_test::Adapter(Patterned(), {});
        adapter.eepromSilentAfter = c.acks;
        Bench bench(adapter);
        bench.Mark();
        uint8_t bytes[3] = {0xCC, 0xCC, 0xCC};
        EXPECT_EQ(hw::EepromRead(bench.ioBase, 0x40, 3, bytes), hw::kEepromNoAck) << c.where;
        EXPECT_EQ(bytes[0], c.first) << c.where;
        EXPECT_EQ(bytes[1], 0) << c.where;
        EXPECT_EQ(bytes[2], 0xCC) << c.where << ": the rest of the buffer is untouched";
        const std::string trace = hw_test::EepromBusTrace(bench.serial);
        const std::string first = RandomRead(0x40);
        EXPECT_EQ(trace.substr(0, first.size()), first) << c.where;
        EXPECT_EQ(trace.size() - first.size(), c.traceBits) << c.where << trace;
        EXPECT_EQ(bench.machine->stats().eeprom_line_violations, 0u) << c.where;
    }
}

}  // namespace
