// Controller reset and discovery of the PHY on the management interface.
#pragma once

#include <stdint.h>

#include "hw/adapter_info.h"

namespace hw {

// Flags of PhyInfo (bits 12-15); bits 0-4 hold the PHY's management address.
constexpr uint16_t kPhyInfoAddress = 0x001F;
constexpr uint16_t kPhyInfoFlag12 = 0x1000;
constexpr uint16_t kPhyInfoFlag13 = 0x2000;
constexpr uint16_t kPhyInfoFlag14 = 0x4000;
constexpr uint16_t kPhyInfoFlag15 = 0x8000;

// PhyKind when no usable PHY was found.
constexpr uint8_t kPhyKindNone = 0;

// Resets the controller and puts every PHY into loopback, power-down and isolate; bit 0 of
// phyReset adds the PHY reset bit.  busKind is kBusKindPci or kBusKindEisa.
void ControllerReset(uint32_t ioBase, uint32_t phyReset, uint32_t busKind);

// Finds and classifies the PHY.  phySelector -1 scans the management addresses; any other
// value, taken as unsigned, names the one address to try (above 31 taken as 31).
void PhyDiscover(uint32_t ioBase, PhyFields* phy, int32_t phySelector);

}  // namespace hw
