// The adapters' network drivers: answers to the pair record and PHY pair objects, refusals
// and short answers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "sim/machine.h"

namespace {

constexpr uint32_t kQuery = 0x170002;
constexpr uint32_t kPairRecord = 0xFF020312;
constexpr uint32_t kPhyPair = 0xFF020303;

template <size_t N>
std::array<uint8_t, N> Pattern(uint8_t seed) {
    std::array<uint8_t, N> a{};
    for (size_t i = 0; i < N; ++i) {
        a[i] = static_cast<uint8_t>(seed + i);
    }
    return a;
}

struct Outcome {
    int ok;
    uint32_t error, returned;
    std::array<uint8_t, 100> out;
};

Outcome Query(sim::Machine& m, const char* device, uint32_t code, uint32_t oid, uint32_t inSize,
              uint32_t outSize) {
    m.DefineDosDeviceA(1, "Q", (std::string("\\Device\\") + device).c_str());
    void* h = m.CreateFileA("\\\\.\\Q", 0xC0000000, 3, nullptr, 3, 0, nullptr);
    m.DefineDosDeviceA(3, "Q", nullptr);
    Outcome r{};
    r.out.fill(0xEE);
    r.returned = 0xDEAD;
    uint8_t in[8] = {};
    std::memcpy(in, &oid, 4);
    r.ok = m.DeviceIoControl(h, code, in, inSize, r.out.data(), outSize, &r.returned, nullptr);
    r.error = r.ok ? 0 : m.GetLastError();
    m.CloseHandle(h);
    return r;
}

TEST(DriverDevice, AnswersRefusalsAndShortAnswers) {
    sim::MachineConfig c;
    sim::DeviceConfig both;
    both.name = "KelVM31";
    both.pairRecord = Pattern<92>(0x10);
    both.phyPair = Pattern<28>(0x80);
    sim::DeviceConfig refuses;
    refuses.name = "KelVM32";
    sim::DeviceConfig shortAnswers = both;
    shortAnswers.name = "KelVM33";
    shortAnswers.pairRecordBytes = 40;
    shortAnswers.phyPairBytes = 0;
    c.devices = {both, refuses, shortAnswers};
    sim::Machine m(c);

    struct Case {
        const char* what;
        const char* device;
        uint32_t code, oid, inSize, outSize;
        uint32_t error, returned;
        uint8_t seed;  // 0: output untouched
    };
    const Case cases[] = {
        {"pair record", "KelVM31", kQuery, kPairRecord, 4, 92, 0, 92, 0x10},
        {"phy pair", "KelVM31", kQuery, kPhyPair, 4, 28, 0, 28, 0x80},
        {"bigger buffer", "kelvm31", kQuery, kPhyPair, 4, 100, 0, 28, 0x80},
        {"buffer too small", "KelVM31", kQuery, kPairRecord, 4, 91, 122, 0, 0},
        {"other object", "KelVM31", kQuery, 0x00010101, 4, 92, 50, 0, 0},
        {"input too short", "KelVM31", kQuery, kPairRecord, 3, 92, 87, 0, 0},
        {"other control code", "KelVM31", 0x220041, kPairRecord, 4, 92, 1, 0, 0},
        {"refuses the record", "KelVM32", kQuery, kPairRecord, 4, 92, 50, 0, 0},
        {"refuses the pair", "KelVM32", kQuery, kPhyPair, 4, 28, 50, 0, 0},
        {"short record", "KelVM33", kQuery, kPairRecord, 4, 92, 0, 40, 0x10},
        {"empty pair", "KelVM33", kQuery, kPhyPair, 4, 28, 0, 0, 0},
    };
    for (const Case& k : cases) {
        Outcome r = Query(m, k.device, k.code, k.oid, k.inSize, k.outSize);
        EXPECT_EQ(r.error, k.error) << k.what;
        EXPECT_EQ(r.ok, k.error ? 0 : 1) << k.what;
        EXPECT_EQ(r.returned, k.returned) << k.what;
        for (size_t i = 0; i < r.out.size(); ++i) {
            uint8_t expect = i < k.returned ? static_cast<uint8_t>(k.seed + i) : 0xEE;
            ASSERT_EQ(r.out[i], expect) << k.what << " byte " << i;
        }
    }
}

}  // namespace
