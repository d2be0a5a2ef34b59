#include "sim/config_space.h"

namespace sim {

namespace {

constexpr uint16_t kCommandWritable = 0x0547;  // I/O, memory, master, parity, SERR, INTx off
constexpr uint16_t kStatusErrorBits = 0xF900;  // the error bits, each cleared by writing 1
constexpr uint16_t kBridgeControlWritable = 0x0BFF;
constexpr uint16_t kBridgeDiscardStatus = 0x0400;
// PCI 3.0 6.2.1: bit 7 of the header type marks function 0 of a multi-function device.
constexpr uint8_t kHeaderMultiFunction = 0x80;
// PCI 3.0 6.2.5.1: a device that decodes only 16 bits of I/O space reads 0 in bits 16-31.
constexpr uint32_t kDecoded16 = 0x0000FFFF;
// PCI 3.0 appendix D: base class 06h (bridge), subclass 04h (PCI-to-PCI), interface 00h.
constexpr uint32_t kClassPciBridge = 0x060400;
// PCI-to-PCI Bridge Arch. 1.1, 3.2.5.6: the low nibble of I/O base and limit for 32 bits.
constexpr uint8_t kIo32Addressing = 0x01;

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
    headerType_ = config.headerType == 1 ? 1 : 0;
    InitCommon(config);
    if (multiFunction) {
        value_[0x0E] |= kHeaderMultiFunction;
    }
    if (headerType_ == 1) {
        InitBridge(config);
    }
    for (const auto& [offset, byte] : config.config) {
        value_[offset] = byte;
    }
    if (headerType_ == 1) {
        // The upper halves of the I/O window exist only on a bridge whose I/O base says it
        // decodes 32 bits, as the bytes laid over it may say too (Bridge Arch. 1.1, 3.2.5.6).
        SetWriteMask(0x30, 4, (value_[0x1C] & 0x0F) == kIo32Addressing ? 0xFFFFFFFF : 0);
    }
}

void ConfigSpace::InitCommon(const PciFunctionConfig& config) {
    SetValue(0x00, 2, config.vendorId);
    SetValue(0x02, 2, config.deviceId);
    SetValue(0x04, 2, config.command);
    SetWriteMask(0x04, 2, kCommandWritable);
    SetClearMask(0x06, 2, kStatusErrorBits);
    SetWriteMask(0x0C, 1, 0xFF);  // cache line size
    SetWriteMask(0x0D, 1, 0xFF);  // latency timer
    SetValue(0x0E, 1, headerType_);
    SetValue(0x3C, 1, config.interruptLine);
    SetWriteMask(0x3C, 1, 0xFF);

    for (unsigned i = 0; i < barCount() && i < config.bars.size(); ++i) {
        if (!config.bars[i]) {
            continue;
        }
        const BarConfig& bar = *config.bars[i];
        uint32_t size = DecodedSize(bar);
        uint32_t flags = bar.io ? 0x1 : 0x0;
        uint32_t flagMask = bar.io ? 0x3 : 0xF;
        unsigned offset = 0x10 + 4 * i;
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
    SetValue(0x09, 3, kClassPciBridge);
    SetValue(0x18, 1, config.primaryBus.value_or(config.bus));
    SetValue(0x19, 1, config.secondaryBus);
    SetValue(0x1A, 1, config.subordinateBus.value_or(config.secondaryBus));
    SetWriteMask(0x18, 4, 0xFFFFFFFF);  // primary, secondary, subordinate, secondary latency
    if (config.ioWindow) {
        const IoWindowConfig& w = *config.ioWindow;
        const bool wide = config.io32.value_or(w.base > 0xFFFF || w.limit > 0xFFFF);
        const uint32_t nibble = wide ? kIo32Addressing : 0;
        SetValue(0x1C, 1, ((w.base >> 8) & 0xF0) | nibble);
        SetValue(0x1D, 1, ((w.limit >> 8) & 0xF0) | nibble);
        if (wide) {
            SetValue(0x30, 2, w.base >> 16);
            SetValue(0x32, 2, w.limit >> 16);
        }
    } else if (config.io32.value_or(false)) {
        SetValue(0x1C, 1, kIo32Addressing);
        SetValue(0x1D, 1, kIo32Addressing);
    }
    SetWriteMask(0x1C, 2, 0xF0F0);  // I/O base and limit, address bits 15-12
    SetClearMask(0x1E, 2, kStatusErrorBits);
    SetWriteMask(0x20, 4, 0xFFF0FFF0);  // memory base and limit
    SetWriteMask(0x24, 4, 0xFFF0FFF0);  // prefetchable memory base and limit
    SetWriteMask(0x3E, 2, kBridgeControlWritable);
    SetClearMask(0x3E, 2, kBridgeDiscardStatus);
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
        if (at >= 0x10 && at < 0x10 + 4 * barCount() && at % 4 == 0 &&
            bars_[(at - 0x10) / 4].sizeMaskBit0Clear) {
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
    uint32_t live = Read(0x10 + 4 * index, 4);
    d.implemented = true;
    d.io = bars_[index].io;
    d.base = live & (d.io ? ~3u : ~0xFu);
    d.size = bars_[index].size;
    return d;
}

}  // namespace sim
