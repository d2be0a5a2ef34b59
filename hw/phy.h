// Controller reset and discovery of the PHY on the management interface.
#pragma once

#include <stdint.h>

#include "hw/adapter_info.h"

namespace hw {

// PhyKind: what the setup side turns into a PHY type code.
constexpr uint8_t kPhyKindNone = 0;         // no usable PHY found
constexpr uint8_t kPhyKind10Mbps = 1;       // the 10 Mb/s PHY, or a PHY without management
constexpr uint8_t kPhyKind100Mbps = 2;      // the 100 Mb/s PHY
constexpr uint8_t kPhyKindNational = 3;     // the National PHY at any address but 2
constexpr uint8_t kPhyKindNationalAt2 = 5;  // the National PHY at management address 2

// PhyClass: the family of the identifier that classified the PHY.
constexpr uint8_t kPhyClassNone = 0;         // a PHY without management
constexpr uint8_t kPhyClassSingleSpeed = 1;  // the 10 Mb/s and the 100 Mb/s PHY
constexpr uint8_t kPhyClassNational = 2;     // the National PHY, reset bit cleared after discovery

// PhyInfo: the PHY's management address in bits 0-4, four flags in bits 12-15; bits 5-11
// are never changed.  The layer only writes the flags, for the driver side.
constexpr uint16_t kPhyInfoAddress = 0x001F;
constexpr uint16_t kPhyInfoFlags = 0xF000;
constexpr uint16_t kPhyInfoManaged = 0x8000;    // looked for over the management interface
constexpr uint16_t kPhyInfoUnmanaged = 0x4000;  // management data held low: no management
// Set for no PHY or an unlisted one, and for the National PHY away from address 2: a PHY
// the layer does not take for one the board carries.
constexpr uint16_t kPhyInfoExternal = 0x2000;
constexpr uint16_t kPhyInfoTenMegabit = 0x1000;  // may run at 10 Mb/s: all but the 100 Mb/s PHY

// Resets the controller and puts every PHY into loopback, power-down and isolate; bit 0 of
// phyReset adds the PHY reset bit.  busKind is kBusKindPci or kBusKindEisa.
void ControllerReset(uint32_t ioBase, uint32_t phyReset, uint32_t busKind);

// Finds and classifies the PHY.  phySelector -1 scans the management addresses; any other
// value, taken as unsigned, names the one address to try (above 31 taken as 31).
void PhyDiscover(uint32_t ioBase, PhyFields* phy, int32_t phySelector);

}  // namespace hw
