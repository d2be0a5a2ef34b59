// The hardware layer (hw/) bound to a machine: its nine service slots filled with routines
// that reach a platform's ports on one bus, and registered with hw::HwRegister.  The one
// place a program that drives the layer directly, without the library's setup side, puts
// a machine behind it: the velmar3 command, the hardware layer's tests, the fuzz targets
// and the benchmark.
#pragma once

#include <stdint.h>

#include "host/platform.h"
#include "hw/services.h"

namespace host {

// While it lives, slots 1 to 6 reach platform.ReadPort and WritePort with the interface
// type and bus number given and the width of the routine's name, and a port read that the
// platform fails answers all ones of its width, as the library's own port routines
// (bus/port_io.cpp) answer it.  Slots 7 to 9 are the library's own null services
// (setup/null_services.h).  The layer's services are plain routines, so one binding
// reaches one platform at a time: a binding made while another lives takes over, and its
// end brings back the routines the layer held before.  After the last one ends, the
// routines reach no platform: reads answer all ones, writes kUnboundStatus.
class HwBinding {
  public:
    // What a program may watch of the layer's calls, as they are made; the services answer
    // as they would unwatched.
    class Watcher {
      public:
        // A port access, after the platform took it: the value written, or the value the
        // read answers the layer (all ones of the width for a read the platform failed).
        virtual void PortAccessed(bool write, uint32_t port, unsigned width, uint32_t value) {
            (void)write, (void)port, (void)width, (void)value;
        }
        // Slots 7, 8 and 9, before the library's null service answers.
        virtual void TimerStarted(uint32_t interval) { (void)interval; }
        virtual void TimerCancelled(uintptr_t timer) { (void)timer; }
        virtual void Delayed(uint32_t count) { (void)count; }

      protected:
        ~Watcher() = default;
    };

    // watcher, when given, sees every call while the binding lives.
    HwBinding(Platform& platform, uint32_t interfaceType, uint32_t bus, Watcher* watcher = nullptr);

    // The library's own path instead: slots 1 to 6 are its port routines (bus/port_io.h),
    // which reach the platform through the framework's Detect* routines and the host glue
    // (host::Bind), with the bus selected as the library selects it.  For a program linked
    // with the library's bus code (velmar3_core), which measures or tests the path the
    // loaded library takes; defined in hw_binding_library.cpp.
    struct LibraryPorts {};
    static constexpr LibraryPorts kLibraryPorts{};
    HwBinding(LibraryPorts, Platform& platform, uint32_t interfaceType, uint32_t bus);

    ~HwBinding();
    HwBinding(const HwBinding&) = delete;
    HwBinding& operator=(const HwBinding&) = delete;

    // What hw::HwRegister answered: hw::kOk once the layer holds the routines.
    hw::Status status() const { return status_; }

    // Where the routines reach: the platform, interface type and bus, and who watches.
    struct Target {
        Platform* platform = nullptr;
        uint32_t interfaceType = 0;
        uint32_t bus = 0;
        Watcher* watcher = nullptr;
    };

  private:
    // Puts back where the routines reached before the binding, from previous_.
    void (*restore_)(const Target& previous);
    Target previous_;
    hw::HwServices previousServices_;
    hw::Status status_;
};

}  // namespace host
