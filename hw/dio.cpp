// Internal register access through the address register and the data window.  Each
// operation writes the address register first and reads the register afresh.
#include "hw/dio.h"

#include "hw/services.h"

namespace hw {

namespace {

void SelectRegister(uint32_t ioBase, uint16_t address) {
    Services.WritePortUshort(ioBase + kDioAddress, address);
}

}  // namespace

uint8_t DioRead8(uint32_t ioBase, uint16_t address) {
    SelectRegister(ioBase, address);
    return Services.ReadPortUchar(ioBase + kDioData + (address & 3u));
}

uint16_t DioRead16(uint32_t ioBase, uint16_t address) {
    SelectRegister(ioBase, address);
    return Services.ReadPortUshort(ioBase + kDioData + (address & 2u));
}

uint32_t DioRead24(uint32_t ioBase, uint16_t address) {
    SelectRegister(ioBase, address);
    const uint32_t low = Services.ReadPortUshort(ioBase + kDioData);
    const uint32_t high = Services.ReadPortUchar(ioBase + kDioData + 2);
    return (low & 0xFFFFu) | ((high & 0xFFu) << 16);
}

void DioWrite8(uint32_t ioBase, uint16_t address, uint8_t value) {
    SelectRegister(ioBase, address);
    Services.WritePortUchar(ioBase + kDioData + (address & 3u), value);
}

void DioWrite16(uint32_t ioBase, uint16_t address, uint16_t value) {
    SelectRegister(ioBase, address);
    Services.WritePortUshort(ioBase + kDioData + (address & 2u), value);
}

void DioWrite32(uint32_t ioBase, uint16_t address, uint32_t value) {
    SelectRegister(ioBase, address);
    Services.WritePortUlong(ioBase + kDioData, value);
}

void DioSetBits(uint32_t ioBase, uint16_t address, uint8_t mask) {
    const uint8_t value = DioRead8(ioBase, address);
    DioWrite8(ioBase, address, static_cast<uint8_t>(value | mask));
}

void DioClearBits(uint32_t ioBase, uint16_t address, uint8_t mask) {
    const uint8_t value = DioRead8(ioBase, address);
    DioWrite8(ioBase, address, static_cast<uint8_t>(value & ~mask));
}

void DioPulseHigh(uint32_t ioBase, uint16_t address, uint8_t mask) {
    DioSetBits(ioBase, address, mask);
    DioClearBits(ioBase, address, mask);
}

void DioPulseLow(uint32_t ioBase, uint16_t address, uint8_t mask) {
    DioClearBits(ioBase, address, mask);
    DioSetBits(ioBase, address, mask);
}

uint32_t DioTestBits(uint32_t ioBase, uint16_t address, uint8_t mask) {
    return (DioRead8(ioBase, address) & mask) != 0 ? 1u : 0u;
}

uint8_t ReadRevisionRegister(uint32_t ioBase) {
    return DioRead8(ioBase, kRevisionRegister);
}

}  // namespace hw
