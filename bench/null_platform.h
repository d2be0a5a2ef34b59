// A platform that answers every call at once, so that what a benchmark measures against it
// is the library's own time between accesses.  Every port read answers one constant byte
// pattern; a configuration read of a present function answers one fixed header, of any
// other function all ones; no driver device exists.  It counts what it was asked, in the
// simulator's terms.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/platform.h"

namespace bench {

struct NullCounts {
    uint64_t portReads = 0;
    uint64_t portWrites = 0;
    uint64_t configReads = 0;
    uint64_t configWrites = 0;
    uint64_t dosCalls = 0;
};

class NullPlatform final : public host::Platform {
  public:
    static constexpr uint32_t kConfigRead = 0x220041;
    static constexpr uint32_t kConfigWrite = 0x220045;
    static constexpr uint32_t kHeaderLength = 64;

    // Function 0 of the device numbers bus * 32 + device below presentDevices answers with
    // header; every other function is absent.
    NullPlatform(uint8_t portValue, const uint8_t (&header)[kHeaderLength], uint32_t presentDevices)
        : portValue_(static_cast<uint32_t>(portValue) * 0x01010101u),
          presentDevices_(presentDevices) {
        std::memcpy(header_, header, sizeof header_);
    }

    uint32_t ReadPort(uint32_t, uint32_t, uint32_t, unsigned width, void* value) override {
        ++counts.portReads;
        // Fixed-size stores: a copy of variable length would be a call of its own.
        switch (width) {
            case 1:
                *static_cast<uint8_t*>(value) = static_cast<uint8_t>(portValue_);
                break;
            case 2:
                std::memcpy(value, &portValue_, 2);
                break;
            default:
                std::memcpy(value, &portValue_, 4);
                break;
        }
        return 0;
    }
    uint32_t WritePort(uint32_t, uint32_t, uint32_t, unsigned, uint32_t) override {
        ++counts.portWrites;
        return 0;
    }

    void* CreateFileA(const char* path, uint32_t, uint32_t, void*, uint32_t, uint32_t,
                      void*) override {
        if (path != nullptr && std::strcmp(path, "\\\\.\\NetDTect") == 0) {
            return reinterpret_cast<void*>(kDetectionHandle);
        }
        return reinterpret_cast<void*>(~static_cast<uintptr_t>(0));
    }

    int DeviceIoControl(void* device, uint32_t code, void* in, uint32_t inSize, void* out,
                        uint32_t outSize, uint32_t* returned, void*) override {
        if (reinterpret_cast<uintptr_t>(device) != kDetectionHandle || inSize < 16 ||
            (code != kConfigRead && code != kConfigWrite)) {
            return 0;
        }
        uint32_t request[4];  // bus, slot, offset, length
        std::memcpy(request, in, sizeof request);
        const uint32_t length = request[3] < outSize ? request[3] : outSize;
        if (returned != nullptr) {
            *returned = length;
        }
        if (code == kConfigWrite) {
            ++counts.configWrites;
            uint32_t value = 0;
            std::memcpy(&value, out, length < 4 ? length : 4);
            sizing_ = length == 4 && value == 0xFFFFFFFFu;
            return 1;
        }
        ++counts.configReads;
        const uint32_t slot = request[1];
        const bool present = request[0] < 32 && (slot & 0xE0) == 0 &&
                             request[0] * 32 + (slot & 0x1F) < presentDevices_;
        if (!present || request[2] >= kHeaderLength || request[2] + length > kHeaderLength) {
            std::memset(out, 0xFF, length);
            return 1;
        }
        if (length == 4 && sizing_) {
            // A base address register read back after all ones: its size mask (16 bytes).
            uint32_t bar = 0;
            std::memcpy(&bar, header_ + request[2], 4);
            const uint32_t mask = bar == 0 ? 0 : ((bar & 1) ? 0xFFFFFFF1u : 0xFFFFFFF0u);
            std::memcpy(out, &mask, 4);
            return 1;
        }
        std::memcpy(out, header_ + request[2], length);
        return 1;
    }

    int DefineDosDeviceA(uint32_t, const char*, const char*) override {
        ++counts.dosCalls;
        return 1;
    }
    int CloseHandle(void*) override { return 1; }
    uint32_t GetLastError() override { return 2; }

    NullCounts counts;

  private:
    static constexpr uintptr_t kDetectionHandle = 0x10;
    uint32_t portValue_;
    uint32_t presentDevices_;
    uint8_t header_[kHeaderLength];
    bool sizing_ = false;
};

}  // namespace bench
