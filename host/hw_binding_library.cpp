// The binding's library path: the layer reaches the platform the way the loaded library
// makes it reach its framework, through bus::Port* and the host glue.
#include "bus/port_io.h"
#include "host/hw_binding.h"
#include "setup/null_services.h"

namespace host {

namespace {

// previous holds what the glue reached and the bus the library had selected.
void RestoreLibraryPath(const HwBinding::Target& previous) {
    Bind(previous.platform);
    bus::SelectBus(previous.interfaceType, previous.bus);
}

}  // namespace

HwBinding::HwBinding(LibraryPorts, Platform& platform, uint32_t interfaceType, uint32_t bus)
    : restore_(RestoreLibraryPath),
      previous_{Bound(), bus::CurrentBusType, bus::CurrentBusNumber, nullptr},
      previousServices_(hw::Services) {
    // The table the library's process attach registers (setup/entry.cpp).
    const hw::HwServices services = {
        bus::PortReadUchar,   bus::PortWriteUchar, bus::PortReadUshort,
        bus::PortWriteUshort, bus::PortReadUlong,  bus::PortWriteUlong,
        setup::NullService6,  setup::NullService2, setup::NullService1,
    };
    Bind(&platform);
    bus::SelectBus(interfaceType, bus);
    status_ = hw::HwRegister(&services, nullptr);
}

}  // namespace host
