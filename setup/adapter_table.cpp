#include "setup/adapter_table.h"

namespace setup {

namespace {

bool RowNames(const SupportedAdapter& row, uint16_t vendorId, uint16_t deviceId) {
    return row.VendorId == vendorId && row.DeviceId == deviceId;
}

}  // namespace

void ForEachMatchingAdapter(uint16_t vendorId, uint16_t deviceId, AdapterRowAction action,
                            void* context) {
    for (uint32_t i = 0; i < kSupportedAdapterCount; ++i) {
        if (RowNames(SupportedAdapterTable[i], vendorId, deviceId)) {
            action(SupportedAdapterTable[i], context);
        }
    }
}

const SupportedAdapter* FindSupportedAdapter(uint16_t vendorId, uint16_t deviceId) {
    for (uint32_t i = 0; i < kSupportedAdapterCount; ++i) {
        if (RowNames(SupportedAdapterTable[i], vendorId, deviceId)) {
            return &SupportedAdapterTable[i];
        }
    }
    return nullptr;
}

}  // namespace setup
