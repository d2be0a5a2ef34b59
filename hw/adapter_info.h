// One adapter's description and what the hardware layer learned about it.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hw {

constexpr uint32_t kBusKindPci = 1;
constexpr uint32_t kBusKindEisa = 2;

// ChipRevision 0x10: the reset leaves its network configuration alone, the PHY scan stops
// before address 31, and the setup side gives it PHY type codes of its own.
constexpr uint8_t kRevision10 = 0x10;

// The family's EISA product identifiers, first byte lowest, revision digit 0.  The setup
// side describes every EISA adapter as the first; the layer accepts either.
constexpr uint32_t kEisaBoardId = 0x10D15A1E;
constexpr uint32_t kEisaBoardId2 = 0x20D15A1E;

#pragma pack(push, 1)
// The three PHY fields that PHY discovery fills, handed to it as one area.
struct PhyFields {
    uint8_t PhyKind;
    uint8_t PhyClass;
    uint16_t PhyInfo;  // management address in bits 0-4, flags in bits 12-15
};

struct AdapterInfo {
    uint32_t BoardId;
    uint32_t Reserved1;
    uint32_t BusKind;
    uint8_t Reserved2[8];
    uint32_t IoBase;
    uint32_t IoLength;
    uint8_t Reserved3[88];
    uint32_t InitFlag1;
    uint32_t InitFlag2;
    uint8_t NodeAddress[6];
    uint8_t NodeAddressReversed[6];
    PhyFields Phy;
    uint16_t InitWord;
    uint8_t RevisionFlag;
    uint8_t InitByte1;
    uint8_t InitByte2;
    uint8_t InitByte3;
    uint8_t InitByte4;
    uint16_t MaxFrameSize;
    uint16_t LinkFlag;
    uint32_t LineSpeed;
    uint16_t RevisionParam;
    uint8_t ChipRevision;
    uint32_t InitDword;
    uint8_t ConfigBytes[4];
};
#pragma pack(pop)

static_assert(sizeof(PhyFields) == 4);
static_assert(offsetof(AdapterInfo, BoardId) == 0);
static_assert(offsetof(AdapterInfo, Reserved1) == 4);
static_assert(offsetof(AdapterInfo, BusKind) == 8);
static_assert(offsetof(AdapterInfo, Reserved2) == 12);
static_assert(offsetof(AdapterInfo, IoBase) == 20);
static_assert(offsetof(AdapterInfo, IoLength) == 24);
static_assert(offsetof(AdapterInfo, Reserved3) == 28);
static_assert(offsetof(AdapterInfo, InitFlag1) == 116);
static_assert(offsetof(AdapterInfo, InitFlag2) == 120);
static_assert(offsetof(AdapterInfo, NodeAddress) == 124);
static_assert(offsetof(AdapterInfo, NodeAddressReversed) == 130);
static_assert(offsetof(AdapterInfo, Phy) + offsetof(PhyFields, PhyKind) == 136);
static_assert(offsetof(AdapterInfo, Phy) + offsetof(PhyFields, PhyClass) == 137);
static_assert(offsetof(AdapterInfo, Phy) + offsetof(PhyFields, PhyInfo) == 138);
static_assert(offsetof(AdapterInfo, InitWord) == 140);
static_assert(offsetof(AdapterInfo, RevisionFlag) == 142);
static_assert(offsetof(AdapterInfo, InitByte1) == 143);
static_assert(offsetof(AdapterInfo, InitByte2) == 144);
static_assert(offsetof(AdapterInfo, InitByte3) == 145);
static_assert(offsetof(AdapterInfo, InitByte4) == 146);
static_assert(offsetof(AdapterInfo, MaxFrameSize) == 147);
static_assert(offsetof(AdapterInfo, LinkFlag) == 149);
static_assert(offsetof(AdapterInfo, LineSpeed) == 151);
static_assert(offsetof(AdapterInfo, RevisionParam) == 155);
static_assert(offsetof(AdapterInfo, ChipRevision) == 157);
static_assert(offsetof(AdapterInfo, InitDword) == 158);
static_assert(offsetof(AdapterInfo, ConfigBytes) == 162);
static_assert(sizeof(AdapterInfo) == 166);

}  // namespace hw
