#include "sim/nt_devices.h"

#include <cstring>

namespace sim {

namespace {

uint32_t Dword(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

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

IoctlResult ConfigTransfer(ConfigSpace* function, bool write, const ConfigRequest& request,
                           void* out) {
    uint8_t* data = static_cast<uint8_t*>(out);
    for (uint32_t i = 0; i < request.length; ++i) {
        unsigned offset = request.offset + i;
        if (write) {
            if (function) {
                function->WriteByte(offset, data[i]);
            }
        } else {
            data[i] = function ? function->ReadByte(offset) : 0xFF;
        }
    }
    return {0, request.length};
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
