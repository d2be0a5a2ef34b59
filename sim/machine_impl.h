// The state of a running simulated machine (internal to sim/).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/bridge_path.h"
#include "sim/config_space.h"
#include "sim/controller.h"
#include "sim/dos_names.h"
#include "sim/machine.h"
#include "sim/nt_devices.h"
#include "sim/port_routes.h"

namespace sim {

struct Machine::Impl {
    Impl(const MachineConfig& config, Machine& machine);
    Machine& machine;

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
    using Decode = PortRoutes::Decode;

    Function* FindFunction(uint32_t bus, uint32_t device, uint32_t function);
    // Where a configuration request lands, as the bridges stand now.
    ConfigTarget RequestTarget(uint32_t bus, uint32_t device, uint32_t function);
    // The most bytes configuration request `number` may move (the configShort fault).
    uint32_t TransferLimit(uint64_t number) const;
    Decode Route(uint32_t interfaceType, uint32_t bus, uint32_t port) {
        if (routeState != RouteState::Ready) {
            if (routeState == RouteState::Stale) {
                BuildRoutes();
            }
            if (routeState == RouteState::Live) {
                return Decoded(interfaceType, bus, port);
            }
        }
        return routes.Find(interfaceType, bus, port);
    }
    Decode Decoded(uint32_t interfaceType, uint32_t bus, uint32_t port);
    // How requests cross the PCI-to-PCI bridges to each bus.
    BridgePaths bridgePaths;
    // A port access the short way does not take (the access already counted); kept out of
    // line so that the short way saves no registers.
    [[gnu::noinline]] uint32_t ReadRouted(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                          unsigned width, void* value);
    [[gnu::noinline]] uint32_t WriteRouted(uint32_t interfaceType, uint32_t bus, uint32_t port,
                                           unsigned width, uint32_t value);
    bool OpenObject(const std::string& target, Object* object) const;
    // Port read `number` of the run fails: recorded, and the framework's failure status.
    uint32_t FailPortRead(uint64_t number, uint32_t interfaceType, uint32_t bus, uint32_t port,
                          unsigned width);
    int Fail(uint32_t error) {
        lastError = error;
        return 0;
    }

    // The routing table stands for configuration space as it was when it was built: a
    // configuration write that can move a range marks it stale, and it is built again at
    // the next port access.  Once a mutable handle on configuration space has been given
    // out, every access decodes configuration space afresh.  Only a table that is ready
    // keeps a range in front (PortRoutes::front), so the short way taken from it needs no
    // other check.
    enum class RouteState : uint8_t { Ready, Stale, Live };
    void RoutesChanged() {
        if (routeState == RouteState::Ready) {
            routeState = RouteState::Stale;
            routes.Forget();
            machine.shortWay_ = {};
        }
    }
    void StopRouteTable() {
        routeState = RouteState::Live;
        routes.Forget();
        machine.shortWay_ = {};
    }
    void BuildRoutes();
    PortRoutes routes;
    RouteState routeState = RouteState::Stale;

    // The machine's short way, from the range in front.
    void TakeShortWay();

    // Functions ordered by (bus, device, function), for FindFunction: their keys and
    // their indexes in pci.
    std::vector<uint64_t> addressKeys;
    std::vector<uint32_t> byAddress;

    MachineConfig config;
    std::vector<Function> pci;
    std::vector<EisaSlot> eisa;
    DosNames dos;
    // Open handles, oldest first: a program keeps a few open at a time.
    struct OpenHandle {
        uintptr_t handle;
        Object object;
    };
    std::vector<OpenHandle> handles;
    const Object* Opened(uintptr_t handle) const {
        for (const OpenHandle& h : handles) {
            if (h.handle == handle) {
                return &h.object;
            }
        }
        return nullptr;
    }
    uintptr_t nextHandle = 0x100;
    uint32_t lastError = 0;
    uint64_t configRequestCount = 0;

    Stats stats;
    Recording recording;
    std::vector<std::string> trace;
    std::vector<OsCall> journal;
    std::vector<ConfigRequestRecord> configRequests;
    Happenings happenings;
};

}  // namespace sim
