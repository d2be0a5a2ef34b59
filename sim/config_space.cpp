#include "sim/config_space.h"

#include "bus/pci_registers.h"

namespace sim {

namespace {

using namespace bus;

constexpr uint16_t kCommandWritable = 0x0547;  // I/O, memory, master, parity, SERR, INTx off
constexpr uint16_t kStatusErrorBits = 0xF900;  // the error bits, each cleared by writing 1
constexpr uint16_t kBridgeControlWritable = 0x0BFF;
constexpr uint16_t kBridgeDiscardStatus = 0x0400;
// PCI 3.0 6.2.5.1: a device that decodes only 16 bits of I/O space reads 0 in bits 16-31.
constexpr uint32_t kDecoded16 = 0x0000FFFF;

// A BAR decodes a naturally aligned power of two, never less than its flag bits cover.
uint32_t DecodedSize(const BarConfig& bar) {
    uint32_t least = bar.io ? 4 : 16;
    uint32_t size = least;
    while (size < bar.size && size != 0x80000000u) {
        size <<= 1;
    }
    return size;
}

}  // namespace

ConfigSpace::ConfigSpace(const PciFunctionConfig& config, bool multiFunction) : present_(true) {
    headerType_ = config.headerType == kPciLayoutBridge ? kPciLayoutBridge : kPciLayoutGeneral;
    InitCommon(config);
    if (multiFunction) {
        value_[kPciHeaderTypeOffset] |= kPciHeaderMultiFunction;
    }
    if (headerType_ == kPciLayoutBridge) {
        InitBridge(config);
    }
    for (const auto& [offset, byte] : config.config) {
        value_[offset] = byte;
    }
    if (headerType_ == kPciLayoutBridge) {
        // The upper halves of the I/O window exist only on a bridge whose I/O base says it
        // decodes 32 bits, as the bytes laid over it may say too (Bridge Arch. 1.1, 3.2.5.6).
        const bool io32 = (value_[kPciIoBaseOffset] & kPciIoWindowType) == kPciIoWindow32;
        SetWriteMask(kPciIoBaseUpperOffset, 4, io32 ? 0xFFFFFFFF : 0);
    }
}

void ConfigSpace::InitCommon(const PciFunctionConfig& config) {
    SetValue(kPciVendorIdOffset, 2, config.vendorId);
    SetValue(kPciDeviceIdOffset, 2, config.deviceId);
    SetValue(kPciCommandOffset, 2, config.command);
    SetWriteMask(kPciCommandOffset, 2, kCommandWritable);
    SetClearMask(kPciStatusOffset, 2, kStatusErrorBits);
    SetWriteMask(kPciCacheLineSizeOffset, 1, 0xFF);
    SetWriteMask(kPciLatencyTimerOffset, 1, 0xFF);
    SetValue(kPciHeaderTypeOffset, 1, headerType_);
    SetValue(kPciInterruptLineOffset, 1, config.interruptLine);
    SetWriteMask(kPciInterruptLineOffset, 1, 0xFF);

    for (unsigned i = 0; i < barCount() && i < config.bars.size(); ++i) {
        if (!config.bars[i]) {
            continue;
        }
        const BarConfig& bar = *config.bars[i];
        uint32_t size = DecodedSize(bar);
        uint32_t flags = bar.io ? kPciBarIoSpace : 0x0;
        uint32_t flagMask = bar.io ? kPciBarIoFlags : kPciBarMemoryFlags;
        unsigned offset = PciBarOffset(i);
        if (bar.readOnly) {
            SetValue(offset, 4, (bar.base & ~flagMask) | flags);
        } else {
            uint32_t writable = ~(size - 1) & ~flagMask;
            if (bar.io && bar.decode16) {
                writable &= kDecoded16;
            }
            SetValue(offset, 4, (bar.base & writable) | flags);
            SetWriteMask(offset, 4, writable);
        }
        bars_[i] = {true, bar.io, size, bar.io && bar.sizeMaskBit0Clear && !bar.readOnly};
    }
}

// The class code of a PCI-to-PCI bridge and offsets 0x18-0x3F: bus numbers, the windows it forwards
// and its secondary status.  The I/O window decodes 16 or 32 bits, as the read-only low nibble of
// I/O base and I/O limit says (0 or 1; Bridge Arch. 1.1, 3.2.5.6); the prefetchable window
// 32 bits, so its upper halves at 0x28-0x2F read 0.
void ConfigSpace::InitBridge(const PciFunctionConfig& config) {
    SetValue(kPciProgIfOffset, 3, uint32_t{kPciClassPciBridge} << 8);  // interface 00h
    SetValue(kPciPrimaryBusOffset, 1, config.primaryBus.value_or(config.bus));
    SetValue(kPciSecondaryBusOffset, 1, config.secondaryBus);
    SetValue(kPciSubordinateBusOffset, 1, config.subordinateBus.value_or(config.secondaryBus));
    // Primary, secondary, subordinate, secondary latency.
    SetWriteMask(kPciPrimaryBusOffset, 4, 0xFFFFFFFF);
    if (config.ioWindow) {
        const IoWindowConfig& w = *config.ioWindow;
        const bool wide = config.io32.value_or(w.base > 0xFFFF || w.limit > 0xFFFF);
        const uint32_t nibble = wide ? kPciIoWindow32 : 0;
        SetValue(kPciIoBaseOffset, 1, ((w.base >> 8) & kPciIoWindowAddress) | nibble);
        SetValue(kPciIoLimitOffset, 1, ((w.limit >> 8) & kPciIoWindowAddress) | nibble);
        if (wide) {
            SetValue(kPciIoBaseUpperOffset, 2, w.base >> 16);
            SetValue(kPciIoLimitUpperOffset, 2, w.limit >> 16);
        }
    } else if (config.io32.value_or(false)) {
        SetValue(kPciIoBaseOffset, 1, kPciIoWindow32);
        SetValue(kPciIoLimitOffset, 1, kPciIoWindow32);
    }
    SetWriteMask(kPciIoBaseOffset, 2, 0xF0F0);  // I/O base and limit, address bits 15-12
    SetClearMask(kPciSecondaryStatusOffset, 2, kStatusErrorBits);
    SetWriteMask(kPciMemoryBaseOffset, 4, 0xFFF0FFF0);        // and the memory limit
    SetWriteMask(kPciPrefetchableBaseOffset, 4, 0xFFF0FFF0);  // and the prefetchable limit
    SetWriteMask(kPciBridgeControlOffset, 2, kBridgeControlWritable);
    SetClearMask(kPciBridgeControlOffset, 2, kBridgeDiscardStatus);
}

void ConfigSpace::SetValue(unsigned offset, unsigned width, uint32_t v) {
    for (unsigned i = 0; i < width; ++i) {
        value_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void ConfigSpace::SetWriteMask(unsigned offset, unsigned width, uint32_t m) {
    for (unsigned i = 0; i < width; ++i) {
        wmask_[offset + i] = static_cast<uint8_t>(m >> (8 * i));
    }
}

void ConfigSpace::SetClearMask(unsigned offset, unsigned width, uint32_t m) {
    for (unsigned i = 0; i < width; ++i) {
        w1cmask_[offset + i] = static_cast<uint8_t>(m >> (8 * i));
    }
}

uint8_t ConfigSpace::ReadByte(unsigned offset) const {
    if (!present_ || offset >= kSize) {
        return 0xFF;
    }
    return value_[offset];
}

void ConfigSpace::StoreByte(unsigned offset, uint8_t data) {
    uint8_t v = static_cast<uint8_t>((value_[offset] & ~wmask_[offset]) | (data & wmask_[offset]));
    value_[offset] = static_cast<uint8_t>(v & ~(data & w1cmask_[offset]));
}

void ConfigSpace::WriteBytes(unsigned offset, const uint8_t* data, unsigned length) {
    if (!present_) {
        return;
    }
    bool allOnes = true;
    for (unsigned i = 0; i < length && offset + i < kSize; ++i) {
        StoreByte(offset + i, data[i]);
        allOnes = allOnes && data[i] == 0xFF;
    }
    // The I/O flag drops while the register holds its size mask and returns with the
    // restored value: a write of all ones (the sizing write) is told from any other write
    // that reaches the low byte, the restore of a saved value whose low byte is 0xFF too.
    for (unsigned i = 0; i < length && offset + i < kSize; ++i) {
        const unsigned at = offset + i;
        if (at >= kPciBar0Offset && at < PciBarOffset(barCount()) && at % 4 == 0 &&
            bars_[(at - kPciBar0Offset) / 4].sizeMaskBit0Clear) {
            value_[at] = static_cast<uint8_t>((value_[at] & ~1u) | (allOnes ? 0 : 1));
        }
    }
}

uint32_t ConfigSpace::Read(unsigned offset, unsigned width) const {
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) {
        v |= static_cast<uint32_t>(ReadByte(offset + i)) << (8 * i);
    }
    return v;
}

void ConfigSpace::Write(unsigned offset, unsigned width, uint32_t data) {
    uint8_t bytes[4] = {};
    width = width > 4 ? 4 : width;
    for (unsigned i = 0; i < width; ++i) {
        bytes[i] = static_cast<uint8_t>(data >> (8 * i));
    }
    WriteBytes(offset, bytes, width);
}

ConfigSpace::BarDecode ConfigSpace::Bar(unsigned index) const {
    BarDecode d;
    if (!present_ || index >= barCount() || !bars_[index].implemented) {
        return d;
    }
    uint32_t live = Read(PciBarOffset(index), 4);
    d.implemented = true;
    d.io = bars_[index].io;
    d.base = live & ~(d.io ? kPciBarIoFlags : kPciBarMemoryFlags);
    d.size = bars_[index].size;
    return d;
}

}  // namespace sim
