// The detection device is opened by the first request and kept until detach; a failed
// open is never retried.
#include "bus/pci_config.h"

#include "platform/seam.h"

namespace bus {

plat::Handle DetectionDevice;

namespace {

constexpr char kDetectionDevicePath[] = "\\\\.\\NetDTect";
constexpr uint32_t kOverlappedNormal = 0x40000080;

uint32_t Request(uint32_t code, uint32_t busNumber, uint32_t slot, uint32_t offset, uint32_t length,
                 void* buffer) {
    if (DetectionDevice == plat::InvalidHandle()) {
        return kPciRequestFailed;
    }
    if (DetectionDevice == nullptr) {
        plat::Handle device =
            plat::CreateFile(kDetectionDevicePath, plat::kReadWriteAccess, plat::kShareReadWrite,
                             nullptr, plat::kCreateNew, kOverlappedNormal, nullptr);
        if (device == plat::InvalidHandle()) {
            DetectionDevice = plat::InvalidHandle();
            const uint32_t error = plat::GetLastError();
            // Callers only tell 0 from the rest: a failed open must never read as success.
            return error != 0 ? error : kPciRequestFailed;
        }
        DetectionDevice = device;
    }
    PciConfigRequest request = {busNumber, slot, offset, length};
    uint32_t transferred = 0;
    const int ok = plat::DeviceIoControl(DetectionDevice, code, &request, sizeof request, buffer,
                                         length, &transferred, nullptr);
    return ok ? kPciOk : kPciRequestFailed;
}

}  // namespace

void PciCloseDevice() {
    if (plat::Opened(DetectionDevice)) {
        plat::CloseHandle(DetectionDevice);
    }
}

uint32_t PciReadConfig(uint32_t busNumber, uint32_t slot, uint32_t offset, uint32_t length,
                       void* buffer) {
    return Request(kPciReadCode, busNumber, slot, offset, length, buffer);
}

uint32_t PciWriteConfig(uint32_t busNumber, uint32_t slot, uint32_t offset, uint32_t length,
                        void* buffer) {
    return Request(kPciWriteCode, busNumber, slot, offset, length, buffer);
}

}  // namespace bus
