#include "sim/nt_devices.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

uint32_t Dword(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint32_t kVendorIdLength = 2;

}  // namespace

uint32_t ParseConfigRequest(const void* in, uint32_t inSize, const void* out, uint32_t outSize,
                            ConfigRequest* request) {
    if (in == nullptr || inSize != kConfigRequestSize) {
        return win32::kErrorInvalidParameter;
    }
    const uint8_t* p = static_cast<const uint8_t*>(in);
    ConfigRequest r{Dword(p), Dword(p + 4), Dword(p + 8), Dword(p + 12)};
    if (r.offset > ConfigSpace::kSize || r.length > ConfigSpace::kSize - r.offset) {
        return win32::kErrorInvalidParameter;
    }
    if (outSize < r.length || (r.length != 0 && out == nullptr)) {
        return win32::kErrorInvalidParameter;
    }
    *request = r;
    return 0;
}

namespace {

// The bytes a request moves, as the framework's bus-data service (HalGetBusDataByOffset in
// the Windows DDK) answers it: 0 for a bus that does not exist; for an empty slot of a bus
// that does, only the vendor ID, 0xFFFF, as far as the request covers it.
uint32_t TransferLength(const ConfigTarget& target, bool write, const ConfigRequest& request) {
    if (target.function) {
        return request.length;
    }
    if (write || !target.busExists || request.offset >= kVendorIdLength) {
        return 0;
    }
    return std::min(request.length, kVendorIdLength - request.offset);
}

}  // namespace

IoctlResult ConfigTransfer(const ConfigTarget& target, bool write, const ConfigRequest& request,
                           uint32_t limit, void* out) {
    uint8_t* data = static_cast<uint8_t*>(out);
    const uint32_t length = std::min(TransferLength(target, write, request), limit);
    if (length == 0) {
        return {0, 0};
    }
    ConfigSpace* f = target.function;
    if (f == nullptr) {
        std::memset(data, 0xFF, length);
    } else if (write) {
        f->WriteBytes(request.offset, data, length);
    } else if (f->present()) {  // the request lies within the 256 bytes
        std::memcpy(data, f->bytes().data() + request.offset, length);
    } else {
        std::memset(data, 0xFF, length);
    }
    return {0, length};
}

IoctlResult DriverControl(const DeviceConfig& device, uint32_t code, const void* in,
                          uint32_t inSize, void* out, uint32_t outSize) {
    if (code != kIoctlNdisQueryGlobalStats) {
        return {win32::kErrorInvalidFunction, 0};
    }
    if (in == nullptr || inSize < 4) {
        return {win32::kErrorInvalidParameter, 0};
    }
    uint32_t oid = Dword(static_cast<const uint8_t*>(in));
    const uint8_t* answer = nullptr;
    uint32_t size = 0;
    uint32_t written = 0;
    if (oid == kOidPairRecord && device.pairRecord) {
        answer = device.pairRecord->data();
        size = kPairRecordSize;
        written = device.pairRecordBytes.value_or(kPairRecordSize);
    } else if (oid == kOidPhyPair && device.phyPair) {
        answer = device.phyPair->data();
        size = kPhyPairSize;
        written = device.phyPairBytes.value_or(kPhyPairSize);
    } else {
        return {win32::kErrorNotSupported, 0};
    }
    if (out == nullptr || outSize < size) {
        return {win32::kErrorInsufficientBuffer, 0};
    }
    if (written > size) {
        written = size;
    }
    std::memcpy(out, answer, written);
    return {0, written};
}

}  // namespace sim
