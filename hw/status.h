// Status codes of the adapter hardware layer: 0 is success.
#pragma once

#include <stdint.h>

namespace hw {

using Status = uint32_t;

constexpr Status kOk = 0;
constexpr Status kMissingArgument = 0x101;    // a required table or block was null
constexpr Status kNoNodeAddress = 0x103;      // no node-address copy has a good check value
constexpr Status kBadChecksum = 0x104;        // checksum wrong, or its items not found
constexpr Status kNoConfigItem = 0x105;       // EEPROM not valid, or item not found
constexpr Status kBadBusKind = 0x106;         // bus kind neither PCI nor EISA
constexpr Status kUnknownBoard = 0x108;       // board identifier not of the family
constexpr Status kNoPhy = 0x109;              // no PHY found
constexpr Status kPhyAtAddress31 = 0x10A;     // board 0xC2101E5A with its PHY at address 31
constexpr Status kEepromSilent = 0x10B;       // the EEPROM does not answer
constexpr Status kEepromNoAck = 0x701;        // no acknowledge on the EEPROM bus
constexpr Status kEepromEndTag = 0x703;       // item walk met the end tag first
constexpr Status kEepromOffsetRange = 0x704;  // EEPROM offset 256 or above
constexpr Status kMiiNoAnswer = 0x705;        // no PHY answered a management read

}  // namespace hw
