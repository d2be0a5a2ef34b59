// The state of a running simulated machine (internal to sim/).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/access_clock.h"
#include "sim/bridge_path.h"
#include "sim/config_space.h"
#include "sim/controller.h"
#include "sim/dos_names.h"
#include "sim/machine.h"
#include "sim/nt_devices.h"
#include "sim/port_routes.h"
#include "sim/port_shortcut.h"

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
    // The controller that decodes a port access, with the port's offset into its range.
    Decode Route(uint32_t interfaceType, uint32_t bus, uint32_t port) {
        if (routesStale) {
            BuildRoutes();
        }
        return routes.Find(interfaceType, bus, port);
    }
    // A port access the plain way: the flat view names the controller, which decodes it.
    uint32_t ReadRouted(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                        void* value);
    uint32_t WriteRouted(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                         uint32_t value);
    bool OpenObject(const std::string& target, Object* object) const;
    // Port read `number` of the run fails: recorded, and the framework's failure status.
    uint32_t FailPortRead(uint64_t number, uint32_t interfaceType, uint32_t bus, uint32_t port,
                          unsigned width);
    int Fail(uint32_t error) {
        lastError = error;
        return 0;
    }

    // Time passes by one at every port access (see AccessClock).
    AccessClock clock;
    // Which function or slot decodes which ports, from configuration space as it stands.
    // A configuration write that can move a range or turn decoding on or off marks the
    // table stale (and the shortcut stands for nothing): it is built again at the next port
    // access, so that a scan's many writes build it once.
    void RoutesChanged() {
        routesStale = true;
        shortcut.Clear();
    }
    void BuildRoutes();
    // The 4 KiB blocks of a PCI I/O range that the bridges above its bus forward.
    void AddForwardedBlocks(uint32_t bus, uint32_t base, uint32_t size, Controller* adapter);
    bool routesStale = true;
    // How requests and port accesses cross the PCI-to-PCI bridges to each bus.
    BridgePaths bridgePaths;
    PortRoutes routes;
    // The usual accesses of the controller spoken to last, taken the short way (the one
    // shortcut of the machine; see port_shortcut.h).
    PortShortcut shortcut;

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
