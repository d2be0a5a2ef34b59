#include "host/hw_binding.h"

#include "setup/null_services.h"

namespace host {

const HwWaitServices kLibraryWaitServices = {setup::NullService6, setup::NullService2,
                                             setup::NullService1};

namespace {

HwBinding::Target bound;

// A read the platform fails leaves the local as it was: all ones of the width.
template <typename Value>
Value Read(uint32_t port, Value allOnes) {
    Value value = allOnes;
    if (bound.platform != nullptr) {
        bound.platform->ReadPort(bound.interfaceType, bound.bus, port, sizeof(Value), &value);
    }
    return value;
}

uint32_t Write(uint32_t port, unsigned width, uint32_t value) {
    if (bound.platform == nullptr) {
        return kUnboundStatus;
    }
    return bound.platform->WritePort(bound.interfaceType, bound.bus, port, width, value);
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

}  // namespace

HwBinding::HwBinding(Platform& platform, uint32_t interfaceType, uint32_t bus,
                     const HwWaitServices& waits)
    : previous_(bound),
      previousServices_(hw::Services),
      services_{ReadUchar,  WriteUchar,       ReadUshort,        WriteUshort, ReadUlong,
                WriteUlong, waits.StartTimer, waits.CancelTimer, waits.Delay} {
    bound = {&platform, interfaceType, bus};
    status_ = hw::HwRegister(&services_, nullptr);
}

HwBinding::~HwBinding() {
    // With no binding before it, its own routines stay registered, reaching no platform.
    bound = previous_;
    if (previous_.platform != nullptr) {
        hw::HwRegister(&previousServices_, nullptr);
    }
}

}  // namespace host
