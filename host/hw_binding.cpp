#include "host/hw_binding.h"

#include "setup/null_services.h"

namespace host {

namespace {

HwBinding::Target bound;

// A read the platform fails leaves the local as it was: all ones of the width.
template <typename Value>
Value Read(uint32_t port, Value allOnes) {
    Value value = allOnes;
    if (bound.platform != nullptr) {
        bound.platform->ReadPort(bound.interfaceType, bound.bus, port, sizeof(Value), &value);
    }
    if (bound.watcher != nullptr) {
        bound.watcher->PortAccessed(false, port, sizeof(Value), value);
    }
    return value;
}

uint32_t Write(uint32_t port, unsigned width, uint32_t value) {
    if (bound.platform == nullptr) {
        return kUnboundStatus;
    }
    const uint32_t status =
        bound.platform->WritePort(bound.interfaceType, bound.bus, port, width, value);
    if (bound.watcher != nullptr) {
        bound.watcher->PortAccessed(true, port, width, value);
    }
    return status;
}

uint8_t ReadUchar(uint32_t port) {
    return Read<uint8_t>(port, 0xFF);
}
uint16_t ReadUshort(uint32_t port) {
    return Read<uint16_t>(port, 0xFFFF);
}
uint32_t ReadUlong(uint32_t port) {
    return Read<uint32_t>(port, 0xFFFFFFFF);
}
uint32_t WriteUchar(uint32_t port, uint32_t value) {
    return Write(port, 1, value & 0xFF);
}
uint32_t WriteUshort(uint32_t port, uint32_t value) {
    return Write(port, 2, value & 0xFFFF);
}
uint32_t WriteUlong(uint32_t port, uint32_t value) {
    return Write(port, 4, value);
}

// The wait slots of a watched binding: the watcher sees the call, the library's null
// service answers it.
uintptr_t WatchedStartTimer(hw::TimerCallback callback, void* context, void* adapter,
                            uint32_t interval, uint32_t reserved0, uint32_t reserved1) {
    if (bound.watcher != nullptr) {
        bound.watcher->TimerStarted(interval);
    }
    return setup::NullService6(callback, context, adapter, interval, reserved0, reserved1);
}
uint32_t WatchedCancelTimer(void* adapter, uintptr_t timer) {
    if (bound.watcher != nullptr) {
        bound.watcher->TimerCancelled(timer);
    }
    return setup::NullService2(adapter, timer);
}
uint32_t WatchedDelay(uint32_t count) {
    if (bound.watcher != nullptr) {
        bound.watcher->Delayed(count);
    }
    return setup::NullService1(count);
}

void RestoreBound(const HwBinding::Target& previous) {
    bound = previous;
}

}  // namespace

HwBinding::HwBinding(Platform& platform, uint32_t interfaceType, uint32_t bus, Watcher* watcher)
    : restore_(RestoreBound), previous_(bound), previousServices_(hw::Services) {
    const hw::HwServices services =
        watcher == nullptr
            ? hw::HwServices{ReadUchar,           WriteUchar,          ReadUshort,
                             WriteUshort,         ReadUlong,           WriteUlong,
                             setup::NullService6, setup::NullService2, setup::NullService1}
            : hw::HwServices{ReadUchar,         WriteUchar,         ReadUshort,
                             WriteUshort,       ReadUlong,          WriteUlong,
                             WatchedStartTimer, WatchedCancelTimer, WatchedDelay};
    bound = {&platform, interfaceType, bus, watcher};
    status_ = hw::HwRegister(&services, nullptr);
}

HwBinding::~HwBinding() {
    restore_(previous_);
    // With nothing registered before it, its own routines stay, reaching what was bound
    // before: no platform.
    if (previousServices_.ReadPortUchar != nullptr) {
        hw::HwRegister(&previousServices_, nullptr);
    }
}

}  // namespace host
