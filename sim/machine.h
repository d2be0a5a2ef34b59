// A running simulated machine: PCI configuration space, adapters behind their I/O ranges,
// the detection device, the adapters' network drivers and the DOS device names, as the
// library reaches them through its platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/platform.h"
#include "sim/config.h"

namespace sim {

// Counts of the calls the library made, each counted whatever its outcome (device_opens:
// only opens that returned a usable handle).
struct Stats {
    uint64_t port_reads = 0;
    uint64_t port_writes = 0;
    uint64_t config_reads = 0;
    uint64_t config_writes = 0;
    uint64_t ioctls = 0;
    uint64_t device_opens = 0;
    uint64_t dos_defines = 0;
    uint64_t dos_removes = 0;
};

class Machine : public host::Platform {
public:
    explicit Machine(const MachineConfig& config);
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    uint32_t ReadPort(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                      void* value) override;
    uint32_t WritePort(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                       uint32_t value) override;
    void* CreateFileA(const char* path, uint32_t access, uint32_t share, void* security,
                      uint32_t disposition, uint32_t flags, void* templateFile) override;
    int DeviceIoControl(void* device, uint32_t code, void* in, uint32_t inSize, void* out,
                        uint32_t outSize, uint32_t* returned, void* overlapped) override;
    int DefineDosDeviceA(uint32_t flags, const char* name, const char* target) override;
    int CloseHandle(void* handle) override;
    uint32_t GetLastError() override;
    void Trace(const char* line) override;

    const Stats& stats() const;
    // Trace lines the library formatted, in order.
    const std::vector<std::string>& trace() const;
    // DOS names defined during the run and not removed, as "NAME=TARGET", oldest first.
    std::vector<std::string> LeftoverDosNames() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
