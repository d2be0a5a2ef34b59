// A small machine with one PCI adapter and helpers that reach its controller through ports,
// the way a host does, for the model tests.
#pragma once

#include <cstdint>

#include "sim/machine.h"

namespace sim_test {

constexpr uint32_t kPci = 5;
constexpr uint32_t kEisa = 2;
constexpr uint32_t kIoBase = 0x1000;

inline sim::PciFunctionConfig AdapterFunction(uint8_t device = 5) {
    sim::PciFunctionConfig f;
    f.bus = 0;
    f.device = device;
    f.vendorId = 0x1E5A;
    f.deviceId = 0xC240;
    f.bars = {sim::BarConfig{true, kIoBase, 16, false}};
    f.adapter = sim::AdapterConfig{};
    return f;
}

inline sim::MachineConfig OneAdapter(const sim::AdapterConfig& adapter) {
    sim::MachineConfig c;
    c.pci.push_back(AdapterFunction());
    c.pci.back().adapter = adapter;
    return c;
}

// Port access to one adapter's internal registers and SerialIo.
class Bench {
  public:
    explicit Bench(const sim::MachineConfig& config, uint32_t iface = kPci, uint32_t bus = 0,
                   uint32_t base = kIoBase)
        : machine(config), iface_(iface), bus_(bus), base_(base) {}

    uint32_t In(uint32_t offset, unsigned width) {
        uint32_t v = 0;
        machine.ReadPort(iface_, bus_, base_ + offset, width, &v);
        return v;
    }
    void Out(uint32_t offset, unsigned width, uint32_t value) {
        machine.WritePort(iface_, bus_, base_ + offset, width, value);
    }
    uint8_t Read8(uint16_t address) {
        Out(0x08, 2, address);
        return static_cast<uint8_t>(In(0x0C + (address & 3), 1));
    }
    void Write8(uint16_t address, uint8_t value) {
        Out(0x08, 2, address);
        Out(0x0C + (address & 3), 1, value);
    }
    uint8_t Serial() { return Read8(0x01); }
    void Serial(uint8_t value) { Write8(0x01, value); }

    sim::Machine machine;

  private:
    uint32_t iface_, bus_, base_;
};

}  // namespace sim_test
