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

constexpr uint32_t kIdRevisionBits = 0xF;
constexpr uint32_t kPhyId10Mbps = 0x40005010;
constexpr uint32_t kPhyId100Mbps = 0x40005020;
constexpr uint32_t kPhyIdNational = 0x20005C00;
constexpr int kNationalAt2Address = 2;

// The flags before anything is known, and those of a PHY without management.
constexpr uint16_t kUnclassifiedFlags = kPhyInfoManaged | kPhyInfoExternal | kPhyInfoTenMegabit;
constexpr uint16_t kUnmanagedFlags = kPhyInfoUnmanaged | kPhyInfoTenMegabit;

constexpr int kAnyAddress = -1;

struct PhyModel {
    uint32_t Id;  // revision bits clear
    int OnlyAt;   // the management address the row is limited to, or kAnyAddress
    uint8_t Kind;
    uint8_t Class;
    uint16_t Flags;
};

// Rows are tried in order; the first whose identifier and address fit classifies the PHY.
constexpr PhyModel kPhyModels[] = {
    {kPhyId10Mbps, kAnyAddress, kPhyKind10Mbps, kPhyClassSingleSpeed,
     kPhyInfoManaged | kPhyInfoTenMegabit},
    {kPhyId100Mbps, kAnyAddress, kPhyKind100Mbps, kPhyClassSingleSpeed, kPhyInfoManaged},
    {kPhyIdNational, kNationalAt2Address, kPhyKindNationalAt2, kPhyClassNational,
     kPhyInfoManaged | kPhyInfoTenMegabit},
    {kPhyIdNational, kAnyAddress, kPhyKindNational, kPhyClassNational,
     kPhyInfoManaged | kPhyInfoExternal | kPhyInfoTenMegabit},
};

void StoreFlags(PhyFields* phy, uint16_t flags) {
    phy->PhyInfo = static_cast<uint16_t>((phy->PhyInfo & ~kPhyInfoFlags) | flags);
}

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
    const uint32_t id = ((static_cast<uint32_t>(id1) << 16) | id2) & ~kIdRevisionBits;
    for (const PhyModel& model : kPhyModels) {
        const bool addressFits = model.OnlyAt == kAnyAddress || model.OnlyAt == address;
        if (model.Id == id && addressFits) {
            phy->PhyKind = model.Kind;
            phy->PhyClass = model.Class;
            StoreFlags(phy, model.Flags);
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
    if (ReadRevisionRegister(ioBase) != kRevision10) {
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
    StoreFlags(phy, kUnclassifiedFlags);
    phy->PhyKind = kPhyKindNone;

    // A management data line held low with nothing driving it: a PHY without management.
    if (line::Test(ioBase, line::MgmtData) == 0) {
        StoreFlags(phy, kUnmanagedFlags);
        phy->PhyClass = kPhyClassNone;
        phy->PhyKind = kPhyKind10Mbps;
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
        // A revision 0x10 controller is not scanned at address 31.
        const uint16_t last = ReadRevisionRegister(ioBase) == kRevision10 ? 30 : 31;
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
    if (phy->PhyClass == kPhyClassNational &&
        (phy->PhyKind == kPhyKindNational || phy->PhyKind == kPhyKindNationalAt2)) {
        uint16_t control = 0;
        MiiRead(ioBase, address, kMiiControl, &control);
        MiiWrite(ioBase, address, kMiiControl, static_cast<uint16_t>(control & ~kControlReset));
    }
    StoreAddress(phy, address);
}

}  // namespace hw
