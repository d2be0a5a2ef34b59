// A rig for the strict serial buses: one adapter driven write by write through SerialIo, as
// a two-wire master and a management station would drive it, with the devices it carries.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim_bench.h"

namespace line_rig {

// EEPROM lines.
constexpr uint8_t kClock = 0x40;
constexpr uint8_t kDrive = 0x20;
constexpr uint8_t kData = 0x10;
// Management lines.
constexpr uint8_t kRelease = 0x08;
constexpr uint8_t kMdc = 0x04;
constexpr uint8_t kMdioDrive = 0x02;
constexpr uint8_t kMdio = 0x01;

struct Rig {
    explicit Rig(sim::AdapterConfig a) : bench(sim_test::OneAdapter(a)) {}
    sim_test::Bench bench;
    sim::Controller* adapter() { return bench.machine.PciAdapter(0, 5, 0); }
    // Called after every SerialIo write the rig makes, if set.
    std::function<void()> afterWrite;
    void Put(uint8_t value) {
        bench.Serial(value);
        if (afterWrite) {
            afterWrite();
        }
    }

    // EEPROM bus: every write sets all three lines (two port accesses); a read of the line
    // is two more.
    void Lines(bool clock, bool drive, bool data) {
        Put(static_cast<uint8_t>((clock ? kClock : 0) | (drive ? kDrive : 0) | (data ? kData : 0)));
    }
    bool Line() { return (bench.Serial() & kData) != 0; }
    void Start() {
        Lines(false, true, true);
        Lines(true, true, true);
        Lines(true, true, false);
        Lines(false, true, false);
    }
    void Stop() {
        Lines(false, true, false);
        Lines(true, true, false);
        Lines(true, true, true);
    }
    void Bit(bool bit) {
        Lines(false, true, bit);
        Lines(true, true, bit);
        Lines(false, true, bit);
    }
    void Bits(uint8_t byte) {
        for (int i = 7; i >= 0; --i) {
            Bit((byte >> i) & 1);
        }
    }
    // Eight bits, the line released in the low phase, the ninth clock: true if acknowledged.
    bool Send(uint8_t byte) {
        Bits(byte);
        Lines(false, false, true);
        Lines(true, false, true);
        bool ack = !Line();
        Lines(false, false, true);
        return ack;
    }
    uint8_t Receive() {
        uint8_t v = 0;
        for (int i = 0; i < 8; ++i) {
            Lines(true, false, true);
            v = static_cast<uint8_t>((v << 1) | (Line() ? 1 : 0));
            Lines(false, false, true);
        }
        Lines(true, false, true);  // no acknowledge
        Lines(false, false, true);
        return v;
    }
    void RandomRead(uint8_t offset) {
        Start();
        Send(0xA0);
        Send(offset);
        Start();
        Send(0xA1);
        Receive();
        Stop();
    }

    // Management bus, PHYs released from reset: a bit is set while MDC is low, then MDC
    // rises.
    void Mgmt(bool clock, std::optional<bool> bit) {
        uint8_t v = kRelease | (clock ? kMdc : 0);
        if (bit) {
            v |= kMdioDrive | (*bit ? kMdio : 0);
        }
        Put(v);
    }
    bool Cycle(std::optional<bool> bit) {
        Mgmt(false, bit);
        Mgmt(true, bit);
        return (bench.Serial() & kMdio) != 0;
    }
    void Field(unsigned value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            Cycle(((value >> i) & 1) != 0);
        }
    }
    void Header(unsigned op, unsigned phy, unsigned reg) {
        for (int i = 0; i < 32; ++i) {
            Cycle(std::nullopt);
        }
        Field(0b01, 2);
        Field(op, 2);
        Field(phy, 5);
        Field(reg, 5);
    }
    // A read frame: the sixteen data bits sampled, or -1 when no PHY drove the turnaround.
    int MiiRead(unsigned phy, unsigned reg) {
        Header(0b10, phy, reg);
        Cycle(std::nullopt);
        const bool turnaround = (bench.Serial() & kMdio) == 0;
        unsigned v = 0;
        for (int i = 0; i < 16; ++i) {
            v = (v << 1) | (Cycle(std::nullopt) ? 1 : 0);
        }
        Cycle(std::nullopt);
        Cycle(std::nullopt);
        return turnaround ? static_cast<int>(v) : -1;
    }
    void MiiWrite(unsigned phy, unsigned reg, uint16_t value) {
        Header(0b01, phy, reg);
        Field(0b10, 2);
        Field(value, 16);
        Cycle(std::nullopt);
    }
};

inline std::array<uint8_t, 256> Image() {
    std::array<uint8_t, 256> m{};
    for (unsigned i = 0; i < 256; ++i) {
        m[i] = static_cast<uint8_t>(i ^ 0x80);  // byte 0 is 0x80: its first bit is a 1
    }
    return m;
}

inline sim::AdapterConfig WithEeprom(uint32_t delay) {
    sim::AdapterConfig a;
    a.eeprom = Image();
    a.eepromOutputDelay = delay;
    return a;
}

inline sim::PhyConfig Phy(uint8_t address, uint16_t status, bool broadcast = false,
                          uint32_t resetFrames = sim::kDefaultResetFrames) {
    sim::PhyConfig p;
    p.address = address;
    p.id = 0x40005013;
    p.status = status;
    p.control = 0x3100;
    p.broadcast = broadcast;
    p.resetFrames = resetFrames;
    return p;
}

inline sim::AdapterConfig WithPhys(std::vector<sim::PhyConfig> phys) {
    sim::AdapterConfig a;
    a.phys = std::move(phys);
    return a;
}

}  // namespace line_rig
