// Library entry point: registers the port services with the hardware layer at attach and
// closes the detection device at detach.
#include "bus/pci_config.h"
#include "bus/port_io.h"
#include "hw/services.h"
#include "platform/seam.h"
#include "setup/globals.h"
#include "setup/null_services.h"

namespace {

constexpr uint32_t kProcessDetach = 0;
constexpr uint32_t kProcessAttach = 1;

void Attach() {
    // The layer copies the routines, so the table lives only for this call.
    const hw::HwServices services = {
        bus::PortReadUchar,   bus::PortWriteUchar, bus::PortReadUshort,
        bus::PortWriteUshort, bus::PortReadUlong,  bus::PortWriteUlong,
        setup::NullService6,  setup::NullService2, setup::NullService1,
    };
    const hw::Status status = hw::HwRegister(&services, nullptr);
    setup::HwReady = 0;
    if (status == hw::kOk) {
        setup::HwReady = 1;
    }
}

}  // namespace

extern "C" int VM3_STDCALL DllMain(void*, uint32_t reason, void*) {
    if (reason == kProcessAttach) {
        Attach();
    } else if (reason == kProcessDetach) {
        bus::PciCloseDevice();
    }
    return 1;
}
