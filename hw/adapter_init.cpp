// Adapter initialisation: board check, node address and EEPROM check, controller reset,
// PHY discovery, then the fixed values the driver side expects in the block.
#include "hw/adapter_init.h"

#include "hw/dio.h"
#include "hw/eeprom_items.h"
#include "hw/phy.h"

namespace hw {

namespace {

constexpr uint32_t kPciBoards[] = {
    0xB1101E5A, 0xB1201E5A, 0xC2101E5A, 0xC2201E5A, 0xC2301E5A, 0xC2401E5A, 0xC2501E5A,
};
constexpr uint32_t kEisaBoards[] = {kEisaBoardId, kEisaBoardId2};
// The revision digit of an EISA product identifier: every revision of a board is one board.
constexpr uint32_t kEisaRevisionDigit = 0x0F000000;
// The board that is refused when its PHY answers at management address 31.
constexpr uint32_t kBoardWithoutAddress31 = 0xC2101E5A;

constexpr uint8_t kRevisionReportedAs23 = 0x30;

template <uint32_t N>
bool Listed(const uint32_t (&boards)[N], uint32_t boardId) {
    for (uint32_t board : boards) {
        if (board == boardId) {
            return true;
        }
    }
    return false;
}

}  // namespace

Status AdapterInit(AdapterInfo* info, int32_t phySelector) {
    if (info == nullptr) {
        return kMissingArgument;
    }
    if (info->BusKind != kBusKindPci && info->BusKind != kBusKindEisa) {
        return kBadBusKind;
    }
    if (info->BusKind == kBusKindEisa) {
        info->BoardId &= ~kEisaRevisionDigit;
    }
    const bool known = info->BusKind == kBusKindPci ? Listed(kPciBoards, info->BoardId)
                                                    : Listed(kEisaBoards, info->BoardId);
    if (!known) {
        return kUnknownBoard;
    }

    const uint32_t ioBase = info->IoBase;
    const Status nodeStatus =
        EepromReadNodeAddress(ioBase, info->NodeAddress, info->NodeAddressReversed);

    const Status checkStatus = EepromVerifyChecksum(ioBase);
    if (checkStatus == kEepromSilent) {
        return kEepromSilent;
    }
    const uint16_t eepromValid = checkStatus == kOk ? 1 : 0;

    uint8_t revision = ReadRevisionRegister(ioBase);
    if (revision == kRevisionReportedAs23) {
        revision = 0x23;
    }
    info->ChipRevision = revision;

    ControllerReset(ioBase, 1, info->BusKind);
    PhyDiscover(ioBase, &info->Phy, phySelector);
    if (info->Phy.PhyKind == kPhyKindNone) {
        return kNoPhy;
    }
    if (info->BoardId == kBoardWithoutAddress31 &&
        (info->Phy.PhyInfo & kPhyInfoAddress) == kPhyInfoAddress) {
        return kPhyAtAddress31;
    }

    info->InitWord = 0;
    info->RevisionFlag = info->ChipRevision == kRevision10 ? 1 : 0;
    info->InitByte1 = 2;
    info->InitByte2 = 2;
    info->InitByte3 = 2;
    info->InitByte4 = 0x0F;
    info->MaxFrameSize = 1514;
    info->RevisionParam = info->ChipRevision > kRevision10 ? 10 : 5;
    info->InitFlag1 = 1;
    info->InitFlag2 = 1;
    info->InitDword = 0;

    if (EepromReadSmallItem(ioBase, eepromValid, kItemConfiguration, info->ConfigBytes) != kOk) {
        for (uint32_t i = 0; i < kConfigBytes; ++i) {
            info->ConfigBytes[i] = 0;
        }
    }

    const bool tenMegabit = info->Phy.PhyKind == kPhyKind10Mbps;
    info->LinkFlag = tenMegabit ? 1 : 0;
    info->LineSpeed = tenMegabit ? 10000000u : 100000000u;

    return nodeStatus != kOk ? nodeStatus : checkStatus;
}

uint8_t AdapterRevision(uint32_t ioBase) {
    return ReadRevisionRegister(ioBase);
}

}  // namespace hw
