// The registers of a PCI configuration header, by their byte offsets, and the bits in them
// that this system reads or models (PCI 3.0, 6.2; PCI-to-PCI Bridge Arch. 1.1, 3.2).  Names only,
// no code: the library's bus code, the simulated machine, the velmar3 command and the fuzz targets
// all take them from here.
#pragma once

#include <stdint.h>

namespace bus {

// The predefined header: the first 64 bytes of every function's 256 (PCI 3.0, 6.1).
constexpr uint32_t kPciHeaderLength = 64;

// Every header type (PCI 3.0, 6.2.1-6.2.4).
constexpr uint32_t kPciVendorIdOffset = 0x00;
constexpr uint32_t kPciDeviceIdOffset = 0x02;
constexpr uint32_t kPciCommandOffset = 0x04;
constexpr uint32_t kPciStatusOffset = 0x06;
constexpr uint32_t kPciRevisionOffset = 0x08;
constexpr uint32_t kPciProgIfOffset = 0x09;  // the class code's low byte: 3 bytes from here
constexpr uint32_t kPciSubclassOffset = 0x0A;
constexpr uint32_t kPciCacheLineSizeOffset = 0x0C;
constexpr uint32_t kPciLatencyTimerOffset = 0x0D;
constexpr uint32_t kPciHeaderTypeOffset = 0x0E;
constexpr uint32_t kPciBistOffset = 0x0F;
constexpr uint32_t kPciBar0Offset = 0x10;
constexpr uint32_t kPciCapabilityListOffset = 0x34;
constexpr uint32_t kPciInterruptLineOffset = 0x3C;
constexpr uint32_t kPciInterruptPinOffset = 0x3D;

// The base address registers: six in a type 0 header, two in a bridge's.
constexpr uint32_t kPciBarCount = 6;
constexpr uint32_t kPciBridgeBarCount = 2;
constexpr uint32_t PciBarOffset(uint32_t index) {
    return kPciBar0Offset + 4 * index;
}

// A type 0 header only.
constexpr uint32_t kPciSubsystemVendorIdOffset = 0x2C;
constexpr uint32_t kPciSubsystemIdOffset = 0x2E;
constexpr uint32_t kPciRomOffset = 0x30;
constexpr uint32_t kPciMinGrantOffset = 0x3E;
constexpr uint32_t kPciMaxLatencyOffset = 0x3F;

// A PCI-to-PCI bridge's header, type 1 (Bridge Arch. 1.1, 3.2.5).
constexpr uint32_t kPciPrimaryBusOffset = 0x18;
constexpr uint32_t kPciSecondaryBusOffset = 0x19;
constexpr uint32_t kPciSubordinateBusOffset = 0x1A;
constexpr uint32_t kPciSecondaryLatencyOffset = 0x1B;
constexpr uint32_t kPciIoBaseOffset = 0x1C;
constexpr uint32_t kPciIoLimitOffset = 0x1D;
constexpr uint32_t kPciSecondaryStatusOffset = 0x1E;
constexpr uint32_t kPciMemoryBaseOffset = 0x20;
constexpr uint32_t kPciMemoryLimitOffset = 0x22;
constexpr uint32_t kPciPrefetchableBaseOffset = 0x24;
constexpr uint32_t kPciPrefetchableLimitOffset = 0x26;
constexpr uint32_t kPciPrefetchableBaseUpperOffset = 0x28;
constexpr uint32_t kPciPrefetchableLimitUpperOffset = 0x2C;
constexpr uint32_t kPciIoBaseUpperOffset = 0x30;
constexpr uint32_t kPciIoLimitUpperOffset = 0x32;
constexpr uint32_t kPciBridgeRomOffset = 0x38;
constexpr uint32_t kPciBridgeControlOffset = 0x3E;

// The command register's decode enables (PCI 3.0, 6.2.2).
constexpr uint16_t kPciCommandIoEnable = 0x0001;
constexpr uint16_t kPciCommandMemoryEnable = 0x0002;
constexpr uint16_t kPciCommandBusMaster = 0x0004;

// The status register: a capability list exists (PCI 3.0, 6.2.3).
constexpr uint16_t kPciStatusCapabilities = 0x0010;

// The header type register: the layout in bits 0-6, and bit 7 on function 0 of a
// multi-function device (PCI 3.0, 6.2.1).
constexpr uint8_t kPciHeaderLayoutMask = 0x7F;
constexpr uint8_t kPciHeaderMultiFunction = 0x80;
constexpr uint8_t kPciLayoutGeneral = 0;
constexpr uint8_t kPciLayoutBridge = 1;
constexpr uint8_t kPciLayoutCardBus = 2;

// A base address register: bit 0 set for I/O space; the flag bits below the address, two
// for I/O and four for memory (PCI 3.0, 6.2.5.1).
constexpr uint32_t kPciBarIoSpace = 0x1;
constexpr uint32_t kPciBarIoFlags = 0x3;
constexpr uint32_t kPciBarMemoryFlags = 0xF;

// A bridge's I/O base and limit: address bits 15-12 in the high nibble, in the low one 0
// for a window of 16 address bits or 1 for 32 (Bridge Arch. 1.1, 3.2.5.6).
constexpr uint8_t kPciIoWindowAddress = 0xF0;
constexpr uint8_t kPciIoWindowType = 0x0F;
constexpr uint8_t kPciIoWindow32 = 0x01;

// Base class 06h, subclass 04h: a PCI-to-PCI bridge (PCI 3.0, appendix D).
constexpr uint8_t kPciBaseClassBridge = 0x06;
constexpr uint16_t kPciClassPciBridge = 0x0604;

// The vendor ID an absent function answers.
constexpr uint16_t kPciNoFunction = 0xFFFF;

}  // namespace bus
