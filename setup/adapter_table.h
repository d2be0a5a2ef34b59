// The PCI models of the Velmar-3 family and the PHY type code each model fixes.
#pragma once

#include <stdint.h>

namespace setup {

constexpr uint16_t kFamilyVendorId = 0x1E5A;

// A row whose code is this leaves the PHY to be found on the hardware.
constexpr uint32_t kPhyTypeProbe = 99;

struct SupportedAdapter {
    uint16_t VendorId;
    uint16_t DeviceId;
    uint32_t PhyType;
};

constexpr uint32_t kSupportedAdapterCount = 7;

inline constexpr SupportedAdapter SupportedAdapterTable[kSupportedAdapterCount] = {
    {kFamilyVendorId, 0xB110, kPhyTypeProbe},
    {kFamilyVendorId, 0xB120, kPhyTypeProbe},
    {kFamilyVendorId, 0xC210, 7},
    {kFamilyVendorId, 0xC220, 6},
    {kFamilyVendorId, 0xC230, kPhyTypeProbe},
    {kFamilyVendorId, 0xC240, 7},
    {kFamilyVendorId, 0xC250, 8},
};

// Recognition walk: action runs for every row that names the function, first row to last.
using AdapterRowAction = void (*)(const SupportedAdapter& row, void* context);
void ForEachMatchingAdapter(uint16_t vendorId, uint16_t deviceId, AdapterRowAction action,
                            void* context);

// PHY lookup walk: the first row that names the function, or null when none does.
const SupportedAdapter* FindSupportedAdapter(uint16_t vendorId, uint16_t deviceId);

}  // namespace setup
