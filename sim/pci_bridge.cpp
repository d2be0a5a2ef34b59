#include "sim/pci_bridge.h"

#include "bus/pci_registers.h"

namespace sim::bridge {

namespace {
using namespace bus;
constexpr uint32_t kBlockEnd = 0xFFF;  // the limit's 4 KiB block is forwarded whole
}  // namespace

uint8_t SecondaryBus(const ConfigSpace& bridge) {
    return bridge.ReadByte(kPciSecondaryBusOffset);
}

uint8_t SubordinateBus(const ConfigSpace& bridge) {
    return bridge.ReadByte(kPciSubordinateBusOffset);
}

bool ClaimsBus(const ConfigSpace& bridge, uint32_t bus) {
    return SecondaryBus(bridge) <= bus && bus <= SubordinateBus(bridge);
}

// Base and limit hold address bits 15-12; bits 11-0 are 0 for the base and 0xFFF for the
// limit.  Bits 31-16 come from the upper registers on a bridge that decodes 32 bits, and
// are 0 on one that decodes 16 (which forwards nothing above 0xFFFF).
IoWindow Window(const ConfigSpace& bridge) {
    const uint8_t base = bridge.ReadByte(kPciIoBaseOffset);
    const uint8_t limit = bridge.ReadByte(kPciIoLimitOffset);
    const bool wide = (base & kPciIoWindowType) == kPciIoWindow32;
    const uint32_t baseUpper = wide ? bridge.Read(kPciIoBaseUpperOffset, 2) : 0;
    const uint32_t limitUpper = wide ? bridge.Read(kPciIoLimitUpperOffset, 2) : 0;
    IoWindow w;
    w.base = baseUpper << 16 | static_cast<uint32_t>(base & kPciIoWindowAddress) << 8;
    w.limit =
        limitUpper << 16 | static_cast<uint32_t>(limit & kPciIoWindowAddress) << 8 | kBlockEnd;
    return w;
}

bool IoForwardingOn(const ConfigSpace& bridge) {
    return (bridge.command() & kPciCommandIoEnable) != 0;
}

bool ForwardsIo(const ConfigSpace& bridge, uint32_t port) {
    if (!IoForwardingOn(bridge)) {
        return false;
    }
    const IoWindow w = Window(bridge);
    return w.base <= port && port <= w.limit;
}

}  // namespace sim::bridge
