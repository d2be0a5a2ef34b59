// The controller's internal registers, reached through the address register and data
// window of its host register block.  Every access writes the address register first:
// nothing is cached and no register is shadowed.
#pragma once

#include <stdint.h>

namespace hw {

// Host registers, relative to the I/O base.
constexpr uint32_t kHostCommand = 0x00;
constexpr uint32_t kDioAddress = 0x08;
constexpr uint32_t kDioData = 0x0C;

// Internal registers.
constexpr uint16_t kSerialIo = 0x01;
constexpr uint16_t kNetworkConfig = 0x04;
constexpr uint16_t kRevisionRegister = 0x0C;

uint8_t DioRead8(uint32_t ioBase, uint16_t address);
uint16_t DioRead16(uint32_t ioBase, uint16_t address);
uint32_t DioRead24(uint32_t ioBase, uint16_t address);
void DioWrite8(uint32_t ioBase, uint16_t address, uint8_t value);
void DioWrite16(uint32_t ioBase, uint16_t address, uint16_t value);
void DioWrite32(uint32_t ioBase, uint16_t address, uint32_t value);
void DioSetBits(uint32_t ioBase, uint16_t address, uint8_t mask);
void DioClearBits(uint32_t ioBase, uint16_t address, uint8_t mask);
void DioPulseHigh(uint32_t ioBase, uint16_t address, uint8_t mask);
void DioPulseLow(uint32_t ioBase, uint16_t address, uint8_t mask);
uint32_t DioTestBits(uint32_t ioBase, uint16_t address, uint8_t mask);

// The revision register as the controller reports it.
uint8_t ReadRevisionRegister(uint32_t ioBase);

}  // namespace hw
