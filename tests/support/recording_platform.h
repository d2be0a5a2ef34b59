// A platform that answers every port read with a fixed pattern and records each call
// with its exact arguments, for tests of what the library passes to its platform.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/platform.h"

namespace testing_support {

struct PortCall {
    bool write;
    uint32_t interfaceType, bus, port;
    unsigned width;
    uint32_t value;       // the value written, or the value answered
    const void* address;  // where a read stored its answer
};

class RecordingPlatform : public host::Platform {
  public:
    std::vector<PortCall> ports;
    std::vector<std::string> os;  // one line per operating-system call
    uint32_t readAnswer = 0xA5C3B7E1;
    uint32_t writeStatus = 0x1234;
    uint32_t openError = 2;  // the last error every open leaves

    uint32_t ReadPort(uint32_t iface, uint32_t bus, uint32_t port, unsigned width,
                      void* value) override {
        std::memcpy(value, &readAnswer, width);
        uint32_t answered = 0;
        std::memcpy(&answered, &readAnswer, width);
        ports.push_back({false, iface, bus, port, width, answered, value});
        return 0;
    }
    uint32_t WritePort(uint32_t iface, uint32_t bus, uint32_t port, unsigned width,
                       uint32_t value) override {
        ports.push_back({true, iface, bus, port, width, value, nullptr});
        return writeStatus;
    }
    void* CreateFileA(const char* path, uint32_t, uint32_t, void*, uint32_t, uint32_t,
                      void*) override {
        os.push_back(std::string("CreateFileA ") + (path ? path : "(null)"));
        lastError = openError;
        return reinterpret_cast<void*>(~static_cast<uintptr_t>(0));
    }
    int DeviceIoControl(void*, uint32_t code, void*, uint32_t, void*, uint32_t, uint32_t*,
                        void*) override {
        os.push_back("DeviceIoControl " + std::to_string(code));
        return 0;
    }
    int DefineDosDeviceA(uint32_t flags, const char* name, const char*) override {
        os.push_back("DefineDosDeviceA " + std::to_string(flags) + " " + (name ? name : ""));
        return 0;
    }
    int CloseHandle(void*) override {
        os.push_back("CloseHandle");
        return 1;
    }
    uint32_t GetLastError() override {
        os.push_back("GetLastError");
        return lastError;
    }

  private:
    uint32_t lastError = 0;
};

}  // namespace testing_support
