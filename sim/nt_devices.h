// The device objects behind the library's handles: the detection framework's device, which
// carries PCI configuration requests, and the adapters' network drivers, which answer two
// private statistics objects.
#pragma once

#include <cstdint>

#include "sim/config.h"
#include "sim/config_space.h"

namespace sim {

namespace win32 {
constexpr uint32_t kErrorInvalidFunction = 1;
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kErrorNotSupported = 50;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorInsufficientBuffer = 122;
}  // namespace win32

// The DOS name through which programs open the detection device: "\\.\NetDTect".
constexpr char kDetectionDeviceDosName[] = "NetDTect";

constexpr uint32_t kIoctlPciConfigRead = 0x220041;
constexpr uint32_t kIoctlPciConfigWrite = 0x220045;
constexpr uint32_t kIoctlNdisQueryGlobalStats = 0x170002;
constexpr uint32_t kOidPairRecord = 0xFF020312;
constexpr uint32_t kOidPhyPair = 0xFF020303;
constexpr uint32_t kPairRecordSize = 92;
constexpr uint32_t kPhyPairSize = 28;
constexpr uint32_t kConfigRequestSize = 16;

// The outcome of one device control request: error 0 is success.
struct IoctlResult {
    uint32_t error = 0;
    uint32_t returned = 0;
};

// The request block of a configuration request.
struct ConfigRequest {
    uint32_t bus = 0;
    uint32_t slot = 0;  // device in bits 0-4, function in bits 5-7
    uint32_t offset = 0;
    uint32_t length = 0;
    uint8_t device() const { return slot & 0x1F; }
    uint8_t function() const { return (slot >> 5) & 0x7; }
};

// Checks a configuration request's buffers: 0, or the error it fails with.
uint32_t ParseConfigRequest(const void* in, uint32_t inSize, const void* out, uint32_t outSize,
                            ConfigRequest* request);
// Where a request lands: a function's configuration space, or none (an empty slot of a bus
// that exists, or a bus that does not).
struct ConfigTarget {
    ConfigSpace* function = nullptr;
    bool busExists = false;
};

// Carries out a valid request, moving at most `limit` bytes; the data travels in the output
// buffer in both directions.  Bytes it does not move keep what the buffer held.
IoctlResult ConfigTransfer(const ConfigTarget& target, bool write, const ConfigRequest& request,
                           uint32_t limit, void* out);

// A network driver's answer to a statistics request.
IoctlResult DriverControl(const DeviceConfig& device, uint32_t code, const void* in,
                          uint32_t inSize, void* out, uint32_t outSize);

}  // namespace sim
