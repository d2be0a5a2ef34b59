// The hardware layer bound to a machine through host/hw_binding.h: each service slot reaches
// the machine's ports on the bound interface type and bus with its own width, a failed read
// answers as the library's own port routines answer it, and a binding's end hands the layer
// back.
#include "host/hw_binding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "hw/dio.h"
#include "hw/services.h"
#include "setup/null_services.h"
#include "sim/config.h"
#include "sim/machine.h"

namespace {

constexpr uint32_t kPci = 5, kEisa = 2;
constexpr uint32_t kIoBase = 0x1000;
constexpr uint8_t kEisaSlot = 3;
constexpr uint32_t kEisaIoBase = uint32_t{kEisaSlot} << 12;

sim::AdapterConfig Adapter(uint8_t revision) {
    sim::AdapterConfig a;
    a.revision = revision;
    return a;
}

// One adapter at 00:04.0 (I/O 0x1000) on bus `bus`, another in EISA slot 3.
sim::MachineConfig TwoAdapters(uint8_t bus = 0, uint64_t portReadFailAt = 0) {
    sim::MachineConfig config;
    sim::PciFunctionConfig f;
    f.bus = bus;
    f.device = 4;
    f.vendorId = 0x1E5A;
    f.deviceId = 0xB110;
    sim::BarConfig bar;
    bar.base = kIoBase | 1;
    bar.size = 16;
    f.bars.push_back(bar);
    f.adapter = Adapter(0x23);
    config.pci.push_back(f);
    sim::EisaSlotConfig e;
    e.slot = kEisaSlot;
    e.adapter = Adapter(0x10);
    config.eisa.push_back(e);
    config.portReadFailAt = portReadFailAt;
    return config;
}

// "read 1 0x100C 0x23": a call, its arguments in hex.
std::string Call(const char* what, std::initializer_list<uint64_t> args) {
    std::string text = what;
    for (uint64_t a : args) {
        char hex[24];
        std::snprintf(hex, sizeof hex, " 0x%llX", static_cast<unsigned long long>(a));
        text += hex;
    }
    return text;
}

// Every call the layer made, in order, as the binding reports it.
struct Log final : host::HwBinding::Watcher {
    void PortAccessed(bool write, uint32_t port, unsigned width, uint32_t value) override {
        calls.push_back(Call(write ? "write" : "read", {width, port, value}));
    }
    void TimerStarted(uint32_t interval) override { calls.push_back(Call("timer", {interval})); }
    void TimerCancelled(uintptr_t timer) override { calls.push_back(Call("cancel", {timer})); }
    void Delayed(uint32_t count) override { calls.push_back(Call("delay", {count})); }
    std::vector<std::string> calls;
};

TEST(HwBinding, EachSlotReachesTheBoundBusWithItsWidth) {
    struct Case {
        uint32_t interfaceType, bus, ioBase;
        uint8_t revision;
    } const cases[] = {
        {kPci, 0, kIoBase, 0x23}, {kPci, 2, kIoBase, 0x23}, {kEisa, 0, kEisaIoBase, 0x10}};
    for (const Case& c : cases) {
        sim::Machine machine(TwoAdapters(static_cast<uint8_t>(c.bus)));
        host::HwBinding binding(machine, c.interfaceType, c.bus);
        ASSERT_EQ(binding.status(), hw::kOk);
        const sim::Stats before = machine.stats();
        // A DIO address write (16 bits), then the data window byte: the revision.
        EXPECT_EQ(hw::ReadRevisionRegister(c.ioBase), c.revision) << c.interfaceType;
        EXPECT_EQ(machine.stats().port_writes - before.port_writes, 1u);
        EXPECT_EQ(machine.stats().port_reads - before.port_reads, 1u);
        // The host command register, 32 bits wide, reads what the controller holds.
        EXPECT_EQ(hw::Services.ReadPortUlong(c.ioBase + hw::kHostCommand), 0u);
        EXPECT_EQ(hw::Services.ReadPortUshort(c.ioBase + hw::kDioAddress), hw::kRevisionRegister);
        EXPECT_EQ(hw::Services.WritePortUlong(c.ioBase + hw::kDioAddress, 0x0004), 0u);
        EXPECT_EQ(hw::Services.ReadPortUshort(c.ioBase + hw::kDioAddress), 0x0004);
    }
}

TEST(HwBinding, OtherBusesAndFailedReadsAnswerAllOnes) {
    sim::Machine machine(TwoAdapters(0, 2));    // the second port read fails
    host::HwBinding binding(machine, kPci, 1);  // nothing on PCI bus 1
    EXPECT_EQ(hw::Services.ReadPortUchar(kIoBase + hw::kDioData), 0xFF);
    host::HwBinding onBus0(machine, kPci, 0);
    EXPECT_EQ(hw::Services.ReadPortUshort(kIoBase + hw::kDioAddress), 0xFFFF);  // read 2
    EXPECT_EQ(hw::Services.ReadPortUshort(kIoBase + hw::kDioAddress), 0x0000);
}

TEST(HwBinding, TheWaitSlotsAreTheLibrarysNullServices) {
    sim::Machine machine(TwoAdapters());
    host::HwBinding binding(machine, kPci, 0);
    EXPECT_EQ(hw::Services.StartTimer, setup::NullService6);
    EXPECT_EQ(hw::Services.CancelTimer, setup::NullService2);
    EXPECT_EQ(hw::Services.Delay, setup::NullService1);
}

TEST(HwBinding, AWatcherSeesEveryCallAsTheLayerIsAnswered) {
    sim::Machine machine(TwoAdapters(0, 2));  // the second port read fails
    Log log;
    {
        host::HwBinding binding(machine, kPci, 0, &log);
        EXPECT_EQ(hw::ReadRevisionRegister(kIoBase), 0x23);  // port read 1
        EXPECT_EQ(hw::Services.ReadPortUshort(kIoBase + hw::kDioAddress), 0xFFFF);
        EXPECT_EQ(hw::Services.StartTimer(nullptr, nullptr, nullptr, 500, 0, 1), 0u);
        EXPECT_EQ(hw::Services.CancelTimer(nullptr, 9), 0u);
        EXPECT_EQ(hw::Services.Delay(250), 0u);
        host::HwBinding unwatched(machine, kEisa, 0);
        hw::Services.Delay(1);
        EXPECT_EQ(hw::ReadRevisionRegister(kEisaIoBase), 0x10);
    }
    const uint32_t address = kIoBase + hw::kDioAddress, data = kIoBase + hw::kDioData;
    const std::vector<std::string> expected = {
        Call("write", {2, address, hw::kRevisionRegister}),
        Call("read", {1, data, 0x23}),
        Call("read", {2, address, 0xFFFF}),  // failed: the answer the layer got
        Call("timer", {500}),
        Call("cancel", {9}),
        Call("delay", {250}),
    };
    EXPECT_EQ(log.calls, expected);
}

TEST(HwBinding, ItsEndHandsTheLayerBack) {
    sim::Machine machine(TwoAdapters());
    {
        host::HwBinding eisa(machine, kEisa, 0);
        {
            host::HwBinding pci(machine, kPci, 0);
            EXPECT_EQ(hw::ReadRevisionRegister(kIoBase), 0x23);
        }
        EXPECT_EQ(hw::ReadRevisionRegister(kEisaIoBase), 0x10) << "the earlier binding is back";
    }
    const sim::Stats before = machine.stats();
    EXPECT_EQ(hw::Services.ReadPortUchar(kIoBase), 0xFF);
    EXPECT_EQ(hw::Services.ReadPortUlong(kIoBase), 0xFFFFFFFFu);
    EXPECT_EQ(hw::Services.WritePortUchar(kIoBase, 0), host::kUnboundStatus);
    EXPECT_EQ(machine.stats().port_reads, before.port_reads) << "no platform is reached";
    EXPECT_EQ(machine.stats().port_writes, before.port_writes);
}

}  // namespace
