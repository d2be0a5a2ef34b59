// The hardware layer (hw/) bound to a machine: its nine service slots filled with routines
// that reach a platform's ports on one bus, and registered with hw::HwRegister.  The one
// place a program that drives the layer directly, without the library's setup side, puts
// a machine behind it.
#pragma once

#include <stdint.h>

#include "host/platform.h"
#include "hw/services.h"

namespace host {

// Slots 7 to 9: the timer and delay services.
struct HwWaitServices {
    uintptr_t (*StartTimer)(hw::TimerCallback callback, void* context, void* adapter,
                            uint32_t interval, uint32_t reserved0, uint32_t reserved1);
    uint32_t (*CancelTimer)(void* adapter, uintptr_t timer);
    uint32_t (*Delay)(uint32_t count);
};

// The routines the library itself puts in those slots (setup/null_services.h): no timer is
// ever started, there is nothing to cancel, a delay returns at once.
extern const HwWaitServices kLibraryWaitServices;

// While it lives, slots 1 to 6 reach platform.ReadPort and WritePort with the interface
// type and bus number given and the width of the routine's name, and a port read that the
// platform fails answers all ones of its width, as the library's own port routines
// (bus/port_io.cpp) answer it.  The layer's services are plain routines, so one binding
// reaches one platform at a time: a binding made while another lives takes over, and its
// end brings the earlier one back.  After the last one ends, the routines reach no
// platform: reads answer all ones, writes kUnboundStatus.
class HwBinding {
  public:
    HwBinding(Platform& platform, uint32_t interfaceType, uint32_t bus,
              const HwWaitServices& waits = kLibraryWaitServices);
    ~HwBinding();
    HwBinding(const HwBinding&) = delete;
    HwBinding& operator=(const HwBinding&) = delete;

    // What hw::HwRegister answered: hw::kOk once the layer holds the routines.
    hw::Status status() const { return status_; }

    // The table registered, for a caller that registers it again itself.
    const hw::HwServices& services() const { return services_; }

    // Where the routines reach: the platform, interface type and bus.
    struct Target {
        Platform* platform = nullptr;
        uint32_t interfaceType = 0;
        uint32_t bus = 0;
    };

  private:
    Target previous_;
    hw::HwServices previousServices_;
    hw::HwServices services_;
    hw::Status status_;
};

}  // namespace host
