// Controller reset and PHY discovery.
#include "hw/phy.h"

#include "hw/dio.h"
#include "hw/mii.h"
#include "hw/serial_lines.h"
#include "hw/services.h"

namespace hw {

namespace {

constexpr uint32_t kHostCommandReset = 0x00008000;
constexpr uint32_t kEisaControlPort = 0xCE8;
constexpr uint8_t kNetworkConfigReset = 0x80;
constexpr uint8_t kRevisionWithoutAddress31 = 0x10;
constexpr int kReleaseCycles = 33;
constexpr uint16_t kPhyAddresses = 32;

// Clause 22 registers.
constexpr uint16_t kMiiControl = 0;
constexpr uint16_t kMiiStatus = 1;
constexpr uint16_t kMiiId1 = 2;
constexpr uint16_t kMiiId2 = 3;
constexpr uint16_t kControlReset = 0x8000;
constexpr uint16_t kControlQuiet = 0x4C00;  // loopback, power-down, isolate
constexpr uint16_t kStatusExtended = 0x0001;

constexpr int kAnyAddress = -1;

struct PhyModel {
    uint32_t Id;  // revision bits clear
    int OnlyAt;   // the management address the row is limited to, or kAnyAddress
    uint8_t Kind;
    uint8_t Class;
    uint16_t FlagsClear;
    uint16_t FlagsSet;
};

// Rows are tried in order; the first whose identifier and address fit classifies the PHY.
constexpr PhyModel kPhyModels[] = {
    {0x40005010, kAnyAddress, 1, 1, kPhyInfoFlag13, 0},
    {0x40005020, kAnyAddress, 2, 1, kPhyInfoFlag13 | kPhyInfoFlag12, 0},
    {0x20005C00, 2, 5, 2, kPhyInfoFlag13, kPhyInfoFlag12},
    {0x20005C00, kAnyAddress, 3, 2, 0, kPhyInfoFlag13 | kPhyInfoFlag12},
};

void StoreAddress(PhyFields* phy, uint16_t address) {
    phy->PhyInfo =
        static_cast<uint16_t>((phy->PhyInfo & ~kPhyInfoAddress) | (address & kPhyInfoAddress));
}

bool Answers(uint32_t ioBase, uint16_t address, uint16_t* status) {
    return MiiRead(ioBase, address, kMiiStatus, status) == kOk;
}

void Classify(uint32_t ioBase, PhyFields* phy, uint16_t address) {
    // A PHY that stops answering here reads as 0: identifier 0, which no row lists.
    uint16_t id1 = 0;
    uint16_t id2 = 0;
    MiiRead(ioBase, address, kMiiId1, &id1);
    MiiRead(ioBase, address, kMiiId2, &id2);
    const uint32_t id = ((static_cast<uint32_t>(id1) << 16) | id2) & ~0xFu;
    for (const PhyModel& model : kPhyModels) {
        const bool addressFits = model.OnlyAt == kAnyAddress || model.OnlyAt == address;
        if (model.Id == id && addressFits) {
            phy->PhyKind = model.Kind;
            phy->PhyClass = model.Class;
            phy->PhyInfo =
                static_cast<uint16_t>((phy->PhyInfo & ~model.FlagsClear) | model.FlagsSet);
            return;
        }
    }
}

}  // namespace

void ControllerReset(uint32_t ioBase, uint32_t phyReset, uint32_t busKind) {
    Services.WritePortUlong(ioBase + kHostCommand, kHostCommandReset);
    if (busKind == kBusKindEisa) {
        Services.WritePortUchar(ioBase + kEisaControlPort, 0);
    }
    if (DioRead8(ioBase, kRevisionRegister) != kRevisionWithoutAddress31) {
        DioWrite8(ioBase, kNetworkConfig, kNetworkConfigReset);
    }
    line::Set(ioBase, line::PhyResetRelease);
    Services.Delay(2);

    // Clock the released line so every PHY's management interface starts from idle.
    line::Clear(ioBase, line::MgmtDriveEnable);
    for (int i = 0; i < kReleaseCycles; ++i) {
        DioPulseLow(ioBase, kSerialIo, line::MgmtClock);
    }

    const uint16_t control =
        static_cast<uint16_t>(kControlQuiet | ((phyReset & 1u) != 0 ? kControlReset : 0));
    for (uint16_t address = 0; address < kPhyAddresses; ++address) {
        MiiWrite(ioBase, address, kMiiControl, control);
    }
    Services.Delay(250);
}

void PhyDiscover(uint32_t ioBase, PhyFields* phy, int32_t phySelector) {
    phy->PhyInfo = static_cast<uint16_t>((phy->PhyInfo & ~kPhyInfoFlag14) | kPhyInfoFlag15 |
                                         kPhyInfoFlag13 | kPhyInfoFlag12);
    phy->PhyKind = kPhyKindNone;

    // A management data line held low with nothing driving it: a PHY without management.
    if (line::Test(ioBase, line::MgmtData) == 0) {
        phy->PhyInfo = static_cast<uint16_t>((phy->PhyInfo | kPhyInfoFlag14) &
                                             ~(kPhyInfoFlag15 | kPhyInfoFlag13));
        phy->PhyClass = 0;
        phy->PhyKind = 1;
        StoreAddress(phy, 0);
        return;
    }

    uint16_t status = 0;
    uint16_t address = 0;
    bool found = false;
    if (phySelector != -1) {
        const uint32_t selected = static_cast<uint32_t>(phySelector);
        address = static_cast<uint16_t>(selected > 31 ? 31 : selected);
        found = Answers(ioBase, address, &status);
    } else {
        const uint16_t last =
            DioRead8(ioBase, kRevisionRegister) == kRevisionWithoutAddress31 ? 30 : 31;
        for (address = 0; address <= last; ++address) {
            if (Answers(ioBase, address, &status)) {
                found = true;
                break;
            }
        }
    }
    if (!found) {
        StoreAddress(phy, 0);
        return;
    }

    if ((status & kStatusExtended) != 0) {
        Classify(ioBase, phy, address);
    }
    if (phy->PhyKind == kPhyKindNone) {
        address = 0;
    }

    // Written back without the reset bit so that the write cannot reset the PHY again;
    // every other bit stays as read.
    if (phy->PhyClass == 2 && (phy->PhyKind == 3 || phy->PhyKind == 5)) {
        uint16_t control = 0;
        MiiRead(ioBase, address, kMiiControl, &control);
        MiiWrite(ioBase, address, kMiiControl, static_cast<uint16_t>(control & ~kControlReset));
    }
    StoreAddress(phy, address);
}

}  // namespace hw
