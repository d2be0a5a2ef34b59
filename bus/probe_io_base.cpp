// Sizing by save, write all ones, read back, restore.
#include "bus/probe_io_base.h"

#include "bus/pci_config.h"
#include "bus/pci_header.h"
#include "platform/seam.h"

namespace bus {

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFF;
constexpr uint32_t kBaseMask = 0xFFFFFFF0;

// The trace texts are the system's own, byte for byte: the restore's "Could not Set", with
// its capital S, and the trailing newlines are no typos, and the scenarios expect them.
constexpr const char* kCouldNotGet = "V: Could not get PCI slot information for slot %u.\n";
constexpr const char* kCouldNotSet = "V: Could not set PCI slot information for slot %u.\n";
constexpr const char* kCouldNotRestore = "V: Could not Set PCI slot information for slot %u.\n";

void TraceSlot(const char* format, uint32_t slot) {
    char line[256];
    plat::FormatText(line, sizeof line, format, slot);
    plat::Trace(line);
}

void TraceCouldNotGet(uint32_t slot) {
    TraceSlot(kCouldNotGet, slot);
}

// An I/O register keeps flags in bits 0-1, a memory register in bits 0-3; the length is the
// lowest set bit of the mask above them, 0 when there is none.
uint32_t DecodedLength(uint32_t sizeMask) {
    uint32_t length = (sizeMask & kPciBarIoSpace) ? 4 : 16;
    while ((sizeMask & length) == 0 && length != 0) {
        length <<= 1;
    }
    return length;
}

}  // namespace

uint32_t ProbeIoBase(uint32_t slot, uint8_t busNumber, uint8_t index, uint32_t* ioBase,
                     uint32_t* ioLength) {
    const uint32_t offset = PciBarOffset(index);
    // What a read that comes back short does not fill reads 0, as an unimplemented register
    // does; never all ones, which would pass for an I/O register and get sized.
    uint32_t saved = 0;
    if (PciReadConfig(busNumber, slot, offset, 4, &saved) != kPciOk) {
        TraceCouldNotGet(slot);
        return kProbeFailed;
    }
    if ((saved & kPciBarIoSpace) == 0) {
        return kProbeFailed;
    }
    uint32_t ones = kAllOnes;
    if (PciWriteConfig(busNumber, slot, offset, 4, &ones) != kPciOk) {
        TraceSlot(kCouldNotSet, slot);
        return kProbeFailed;
    }
    uint32_t sizeMask = 0;
    const uint32_t readBack = PciReadConfig(busNumber, slot, offset, 4, &sizeMask);
    if (readBack != kPciOk) {
        TraceCouldNotGet(slot);
    }
    // Restored even when the read-back failed: no register is left holding all ones.
    uint32_t restore = saved;
    if (PciWriteConfig(busNumber, slot, offset, 4, &restore) != kPciOk) {
        TraceSlot(kCouldNotRestore, slot);
        // Once more: a register left holding the size mask would move the function's range.
        restore = saved;
        PciWriteConfig(busNumber, slot, offset, 4, &restore);
        return kProbeFailed;
    }
    if (readBack != kPciOk) {
        return kProbeFailed;
    }
    *ioBase = saved & kBaseMask;
    *ioLength = DecodedLength(sizeMask);
    return kProbeOk;
}

bool PciFindIoRange(uint32_t busNumber, uint32_t slot, const uint8_t* header, uint32_t* ioBase,
                    uint32_t* ioLength) {
    if ((PciHeaderWord(header, kPciCommandOffset) & kPciCommandIoEnable) == 0) {
        return false;
    }
    for (uint32_t index = 0; index < kPciBarCount; ++index) {
        if (ProbeIoBase(slot, static_cast<uint8_t>(busNumber), static_cast<uint8_t>(index), ioBase,
                        ioLength) == kProbeOk) {
            return true;
        }
    }
    return false;
}

}  // namespace bus
