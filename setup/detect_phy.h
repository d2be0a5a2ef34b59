// The PHY type code of one adapter, from the model table or from the hardware.
#pragma once

#include <stdint.h>

namespace setup {

// Bus type: 5 PCI, anything else EISA.  Slot: the PCI slot number byte or the EISA slot.
// ioBase: PCI only, the base the caller believes in; the probed base is used.
uint32_t HardwareDetectPhy(uint32_t busNumber, uint32_t busType, uint32_t slot, uint32_t ioBase);

}  // namespace setup
