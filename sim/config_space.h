// PCI configuration space of one function: 256 bytes held as a value, a write mask and a
// write-1-to-clear mask, so that every register (BAR sizing included) falls out of the same
// byte write rule.
#pragma once

#include <array>
#include <cstdint>

#include "bus/pci_registers.h"
#include "sim/config.h"

namespace sim {

class ConfigSpace {
  public:
    static constexpr unsigned kSize = 256;

    // An absent function: reads all ones, ignores writes.
    ConfigSpace() = default;
    // multiFunction: function 0 of a device that has other functions.
    explicit ConfigSpace(const PciFunctionConfig& config, bool multiFunction = false);

    bool present() const { return present_; }
    uint8_t ReadByte(unsigned offset) const;
    // One configuration write of `length` bytes from `offset`, as one request makes it.
    void WriteBytes(unsigned offset, const uint8_t* data, unsigned length);
    // Little-endian access of 1 to 4 bytes; bytes past the end read as all ones.
    uint32_t Read(unsigned offset, unsigned width) const;
    void Write(unsigned offset, unsigned width, uint32_t data);

    uint16_t command() const { return static_cast<uint16_t>(Read(bus::kPciCommandOffset, 2)); }
    uint8_t headerType() const { return headerType_; }
    unsigned barCount() const {
        return headerType_ == bus::kPciLayoutBridge ? bus::kPciBridgeBarCount : bus::kPciBarCount;
    }

    // What one base address register decodes as it stands now.
    struct BarDecode {
        bool implemented = false;
        bool io = false;
        uint32_t base = 0;  // the live value with its flag bits cleared
        uint32_t size = 0;
    };
    BarDecode Bar(unsigned index) const;
    // Every I/O range the function answers as its BARs stand now, in BAR order, none while
    // its I/O decoding is off; only the first leads to its controller.  visit(range,
    // first) returns true to stop the walk; the result says whether it did.
    template <typename Visit>
    bool ForEachIoRange(Visit visit) const {
        if (!(command() & bus::kPciCommandIoEnable)) {
            return false;
        }
        bool first = true;
        for (unsigned i = 0; i < barCount(); ++i) {
            const BarDecode bar = Bar(i);
            if (!bar.implemented || !bar.io) {
                continue;
            }
            if (visit(bar, first)) {
                return true;
            }
            first = false;
        }
        return false;
    }

    const std::array<uint8_t, kSize>& bytes() const { return value_; }
    const std::array<uint8_t, kSize>& writeMask() const { return wmask_; }
    const std::array<uint8_t, kSize>& clearMask() const { return w1cmask_; }

  private:
    void StoreByte(unsigned offset, uint8_t data);
    void SetValue(unsigned offset, unsigned width, uint32_t v);
    void SetWriteMask(unsigned offset, unsigned width, uint32_t m);
    void SetClearMask(unsigned offset, unsigned width, uint32_t m);
    void InitCommon(const PciFunctionConfig& config);
    void InitBridge(const PciFunctionConfig& config);

    bool present_ = false;
    uint8_t headerType_ = 0;
    std::array<uint8_t, kSize> value_{};
    std::array<uint8_t, kSize> wmask_{};
    std::array<uint8_t, kSize> w1cmask_{};
    struct BarShape {
        bool implemented = false;
        bool io = false;
        uint32_t size = 0;
        bool sizeMaskBit0Clear = false;
    };
    std::array<BarShape, bus::kPciBarCount> bars_{};
};

}  // namespace sim
