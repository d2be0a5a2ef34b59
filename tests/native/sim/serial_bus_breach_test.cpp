// The check every fuzz target makes after each export call (sim/serial_bus_breach.h), on
// what an adapter's serial buses carried: driven line by line, a clean read passes, a byte
// written to the EEPROM, a breach of the line discipline and a clock raised before the
// EEPROM's tAA each fail it.
#include "sim/serial_bus_breach.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "line_rig.h"

namespace {

using line_rig::Rig;

void ByteWrite(Rig& r, uint8_t offset, uint8_t value) {
    r.Start();
    r.Send(0xA0);
    r.Send(offset);
    r.Send(value);
    r.Stop();
}

TEST(SerialBusBreach, AByteWrittenToTheEepromFailsTheCheckAsAReadDoesNot) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> run;
        std::string breach;
        uint32_t taa = 0;
    };
    const Case cases[] = {
        {"random reads", [](Rig& r) { r.RandomRead(0x21), r.RandomRead(0x80); }, ""},
        {"a byte write", [](Rig& r) { ByteWrite(r, 0x20, 0x55); },
         "wrote to an EEPROM: 1 data byte after a word address"},
        {"a read, then a byte write of the byte read",
         [](Rig& r) {
             r.RandomRead(0x21);
             ByteWrite(r, 0x21, 0xA1);
         },
         "wrote to an EEPROM: 1 data byte after a word address"},
        {"a page write of two bytes",
         [](Rig& r) {
             r.Start();
             r.Send(0xA0);
             r.Send(0x08);
             r.Send(0x01);
             r.Send(0x02);
             r.Stop();
         },
         "wrote to an EEPROM: 2 data bytes after a word address"},
        {"a repeated start left out: the read select goes in as data",
         [](Rig& r) {
             r.Start();
             r.Send(0xA0);
             r.Send(0x21);
             r.Send(0xA1);
             r.Receive();
             r.Stop();
         },
         "wrote to an EEPROM: 2 data bytes after a word address"},
        {"a start inside the word address",
         [](Rig& r) {
             r.Start();
             r.Send(0xA0);
             r.Bit(0);
             r.Start();
         },
         "broke the line discipline: 1 times on the EEPROM bus, 0 times on the management bus"},
        {"a stop inside the data byte of a write",
         [](Rig& r) {
             r.Start();
             r.Send(0xA0);
             r.Send(0x20);
             r.Bit(0);
             r.Stop();
             ByteWrite(r, 0x30, 0x00);
         },
         "broke the line discipline: 1 times on the EEPROM bus, 0 times on the management "
         "bus; wrote to an EEPROM: 1 data byte after a word address"},
        // The rig keeps the clock low for two accesses: the EEPROM's first bit and every
        // bit after it are not valid yet when the clock rises.
        {"a read on a part of tAA 3", [](Rig& r) { r.RandomRead(0x21); },
         "raised the EEPROM clock before tAA: 9 times", 3},
        {"the same read on a part of tAA 2", [](Rig& r) { r.RandomRead(0x21); }, "", 2},
    };
    for (const Case& c : cases) {
        Rig r(line_rig::WithEeprom(c.taa));
        c.run(r);
        EXPECT_EQ(sim::SerialBusBreach(r.bench.machine), c.breach) << c.what;
        EXPECT_FALSE(sim::AdapterPortsTaken(r.bench.machine)) << c.what;
    }
}

}  // namespace
