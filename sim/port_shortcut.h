// The one shortcut of the simulated machine.  Nearly every port access the library makes
// is one of three: a DIO address write, a byte read or a byte write of the data window, of
// the controller it spoke to last.  The shortcut takes those straight to that controller's
// host registers and data window, past the search of the flat view and the controller's
// decode of its range, and stands aside for every other access, for a controller a probe
// listens to, and once the routes go stale.
//
// Its reference is the plain path it stands for (Machine::ReadPort and WritePort, through
// PortRoutes::Find and Controller::Read and Write): it must answer, count and change state
// exactly as that path does.  tests/native/sim/port_shortcut_test.cpp holds the two equal;
// Machine::UseShortcut(false) leaves every access to the plain path.
#pragma once

#include <cstdint>

#include "sim/controller.h"
#include "sim/port_routes.h"

namespace sim {

class PortShortcut {
  public:
    // Whether the shortcut took the access; a read stores its byte at value.
    bool Read(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
              void* value) const {
        const uint32_t offset = port - base_;
        if (!Stands(interfaceType, bus) || width != 1 || value == nullptr || !InWindow(offset)) {
            return false;
        }
        *static_cast<uint8_t*>(value) = adapter_->Internal(adapter_->WindowAddress(offset));
        return true;
    }
    bool Write(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
               uint32_t value) const {
        const uint32_t offset = port - base_;
        if (!Stands(interfaceType, bus)) {
            return false;
        }
        Controller& a = *adapter_;
        if (width == 2 && offset == reg::kDioAddress) {
            // Two plain bytes of the host registers, the command's reset bit not among them.
            a.host_[reg::kDioAddress] = static_cast<uint8_t>(value);
            a.host_[reg::kDioAddress + 1] = static_cast<uint8_t>(value >> 8);
            return true;
        }
        if (width == 1 && InWindow(offset)) {
            a.WriteInternal(a.WindowAddress(offset), static_cast<uint8_t>(value));
            return true;
        }
        return false;
    }

    // After the plain path decoded an access of `port`: the shortcut stands for that
    // controller from now on if the routes send its DIO address port and its data window
    // to it, else for none.
    void Take(const PortRoutes& routes, uint32_t interfaceType, uint32_t bus, uint32_t port,
              PortRoutes::Decode decoded);
    // Nothing until the next Take: the routes went stale.
    void Clear() { adapter_ = nullptr; }
    // Off: it takes no access and stands for nothing.
    void Enable(bool on) {
        enabled_ = on;
        Clear();
    }

  private:
    bool Stands(uint32_t interfaceType, uint32_t bus) const {
        return adapter_ != nullptr && bus == bus_ && interfaceType == interfaceType_ &&
               !adapter_->probed();
    }
    static bool InWindow(uint32_t offset) {
        return offset - reg::kDioData < reg::kHostWindow - reg::kDioData;
    }

    Controller* adapter_ = nullptr;
    uint32_t interfaceType_ = 0, bus_ = 0;
    uint32_t base_ = 0;  // the port at offset 0 of the controller's range
    bool enabled_ = true;
};

}  // namespace sim
