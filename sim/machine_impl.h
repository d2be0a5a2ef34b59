// The state of a running simulated machine (internal to sim/).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/config_space.h"
#include "sim/controller.h"
#include "sim/dos_names.h"
#include "sim/machine.h"

namespace sim {

struct Machine::Impl {
    explicit Impl(const MachineConfig& config);

    struct Function {
        uint8_t bus, device, function;
        ConfigSpace space;
        std::unique_ptr<Controller> adapter;
    };
    struct EisaSlot {
        uint8_t bus, slot;
        std::unique_ptr<Controller> adapter;
    };
    // What a handle refers to: the detection device, or a driver device by index.
    struct Object {
        bool detection = false;
        size_t device = 0;
    };
    // The controller decoding a port, with the port's offset into its range; null with
    // decoded set: a range with nothing behind it.
    struct Decode {
        Controller* adapter = nullptr;
        uint32_t offset = 0;
    };

    Function* FindFunction(uint32_t bus, uint32_t device, uint32_t function);
    bool BusExists(uint32_t bus) const;
    // The most bytes configuration request `number` may move (the configShort fault).
    uint32_t TransferLimit(uint64_t number) const;
    Decode Route(uint32_t interfaceType, uint32_t bus, uint32_t port);
    Decode Decoded(uint32_t interfaceType, uint32_t bus, uint32_t port);
    bool OpenObject(const std::string& target, Object* object) const;
    int Fail(uint32_t error) {
        lastError = error;
        return 0;
    }

    // Route's answers, kept because decoding every BAR of every function on every port
    // access is most of the machine's time.  An answer depends only on its arguments and on
    // configuration space, so the memo is dropped at every configuration write and off for
    // good once a mutable handle on configuration space has been given out.
    struct RouteMemo {
        bool valid = false;
        uint32_t interfaceType = 0, bus = 0, port = 0;
        Decode decode;
    };
    static constexpr size_t kRouteMemoSize = 16;  // indexed by the port's low four bits
    RouteMemo routeMemo[kRouteMemoSize];
    bool routeMemoOff = false;
    void ForgetRoutes() {
        for (RouteMemo& m : routeMemo) {
            m.valid = false;
        }
    }
    void StopRouteMemo() {
        routeMemoOff = true;
        ForgetRoutes();
    }

    MachineConfig config;
    std::vector<Function> pci;
    std::vector<EisaSlot> eisa;
    DosNames dos;
    std::map<uintptr_t, Object> handles;
    uintptr_t nextHandle = 0x100;
    uint32_t lastError = 0;
    uint64_t configRequestCount = 0;

    Stats stats;
    std::vector<std::string> trace;
    std::vector<OsCall> journal;
    std::vector<ConfigRequestRecord> configRequests;
};

}  // namespace sim
