// Clause 22 registers read as mii-tool shows them (IEEE 802.3 22.2.4: control, status,
// identifier; 28.2.4.1.3 and 28.2.4.1.4: the advertisement and link partner ability
// registers, whose technology bits Annex 28B.2 lists).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tool::mii {

constexpr unsigned kControl = 0, kStatus = 1, kId1 = 2, kId2 = 3, kAdvertise = 4, kPartner = 5;
constexpr unsigned kRegisters = 32;

// Control register 0.
constexpr uint16_t kControlReset = 0x8000;
constexpr uint16_t kControlLoopback = 0x4000;
constexpr uint16_t kControlSpeed100 = 0x2000;
constexpr uint16_t kControlAutoNeg = 0x1000;
constexpr uint16_t kControlPowerDown = 0x0800;
constexpr uint16_t kControlIsolate = 0x0400;
constexpr uint16_t kControlRestartAutoNeg = 0x0200;
constexpr uint16_t kControlFullDuplex = 0x0100;
// Status register 1.
constexpr uint16_t kStatusAutoNegComplete = 0x0020;
constexpr uint16_t kStatusRemoteFault = 0x0010;  // latches high
constexpr uint16_t kStatusLink = 0x0004;         // latches low
constexpr uint16_t kStatusJabber = 0x0002;       // latches high
// Registers 4 and 5.
constexpr uint16_t kAbilityPause = 0x0400;
constexpr uint16_t kPartnerAcknowledge = 0x4000;

// One medium, the bits that stand for it in the status register and in registers 4 and
// 5, its speed and duplex.
struct Medium {
    const char* name;
    uint16_t statusBit;
    uint16_t abilityBit;
    unsigned speed;
    bool fullDuplex;
};

// mii-tool's order, the one its "negotiated" line takes the first common medium of:
// 100baseT4, 100baseTx-FD, 100baseTx-HD, 10baseT-FD, 10baseT-HD (the bits from high to
// low; Annex 28B.3 ranks 100BASE-TX full duplex above 100BASE-T4).
extern const Medium kMedia[5];

// "100baseTx-FD 10baseT-HD": the media whose ability bits (of registers 4 or 5) are set,
// and "flow-control" for the pause bit; "none listed" for none.
std::string AbilityList(uint16_t abilities);
// The media the status register lists; "none listed" for none.
std::string CapabilityList(uint16_t status);
// "autonegotiation enabled", or "100 Mbit, full duplex", and the states the control bits
// name (in reset, loopback, powered down, isolated).
std::string BasicMode(uint16_t control);
// "autonegotiation complete, link ok, remote fault, jabber".
std::string BasicStatus(uint16_t status);

// What the PHY runs at, as mii-tool's first line tells it.
struct LinkMode {
    std::string text;  // "negotiated 100baseTx-FD", "10 Mbit, half duplex", "autonegotiation
                       // failed", ...; empty when autonegotiation is under way
    const Medium* negotiated = nullptr;  // the best medium both sides advertise
    std::optional<unsigned> speed;       // Mb/s; none while it is not settled
    std::optional<bool> fullDuplex;
};
// Autonegotiation enabled: once complete, the best medium of register 4 & register 5,
// "negotiated" when the partner acknowledged, "no autonegotiation," when not; nothing in
// common: "autonegotiation failed"; not complete: "autonegotiation restarted" while the
// restart bit is set, else nothing.  Disabled: the forced speed and duplex.
LinkMode Mode(uint16_t control, uint16_t status, uint16_t advertise, uint16_t partner);

// "identifier 0x20005c01: OUI 0x080017, model 0, rev 1".
std::string ProductInfo(uint16_t id1, uint16_t id2);

}  // namespace tool::mii
