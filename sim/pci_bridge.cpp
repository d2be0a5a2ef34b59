#include "sim/pci_bridge.h"

namespace sim::bridge {

namespace {
constexpr unsigned kSecondaryBus = 0x19;
constexpr unsigned kSubordinateBus = 0x1A;
constexpr unsigned kIoBase = 0x1C;
constexpr unsigned kIoLimit = 0x1D;
constexpr unsigned kIoBaseUpper = 0x30;
constexpr unsigned kIoLimitUpper = 0x32;
constexpr uint8_t kAddressBits = 0xF0;  // address bits 15-12
constexpr uint8_t kAddressing = 0x0F;   // 0: 16-bit, 1: 32-bit
constexpr uint8_t kAddressing32 = 0x01;
constexpr uint32_t kBlockEnd = 0xFFF;  // the limit's 4 KiB block is forwarded whole
constexpr uint16_t kCommandIoSpace = 0x0001;
}  // namespace

uint8_t SecondaryBus(const ConfigSpace& bridge) {
    return bridge.ReadByte(kSecondaryBus);
}

uint8_t SubordinateBus(const ConfigSpace& bridge) {
    return bridge.ReadByte(kSubordinateBus);
}

bool ClaimsBus(const ConfigSpace& bridge, uint32_t bus) {
    return SecondaryBus(bridge) <= bus && bus <= SubordinateBus(bridge);
}

// Base and limit hold address bits 15-12; bits 11-0 are 0 for the base and 0xFFF for the
// limit.  Bits 31-16 come from the upper registers on a bridge that decodes 32 bits, and
// are 0 on one that decodes 16 (which forwards nothing above 0xFFFF).
IoWindow Window(const ConfigSpace& bridge) {
    const uint8_t base = bridge.ReadByte(kIoBase);
    const uint8_t limit = bridge.ReadByte(kIoLimit);
    const bool wide = (base & kAddressing) == kAddressing32;
    const uint32_t baseUpper = wide ? bridge.Read(kIoBaseUpper, 2) : 0;
    const uint32_t limitUpper = wide ? bridge.Read(kIoLimitUpper, 2) : 0;
    IoWindow w;
    w.base = baseUpper << 16 | static_cast<uint32_t>(base & kAddressBits) << 8;
    w.limit = limitUpper << 16 | static_cast<uint32_t>(limit & kAddressBits) << 8 | kBlockEnd;
    return w;
}

bool IoForwardingOn(const ConfigSpace& bridge) {
    return (bridge.command() & kCommandIoSpace) != 0;
}

bool ForwardsIo(const ConfigSpace& bridge, uint32_t port) {
    if (!IoForwardingOn(bridge)) {
        return false;
    }
    const IoWindow w = Window(bridge);
    return w.base <= port && port <= w.limit;
}

}  // namespace sim::bridge
