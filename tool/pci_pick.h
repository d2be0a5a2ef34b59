// Choosing one adapter of a machine file by its slot, for the views of one adapter.
#pragma once

#include <cstdint>
#include <string>

#include "sim/config.h"
#include "sim/machine.h"

namespace tool {

// The one PCI function with an adapter that the selector ([[bus]:][dev][.fn]) names.
// Throws BadInput when it names none, several, or a function without an adapter.
const sim::PciFunctionConfig& PickAdapter(const sim::MachineConfig& config,
                                          const std::string& selector, const std::string& option);

// The I/O base the adapter decodes as its configuration space stands; throws RunFailed
// when I/O decoding is off or no I/O base address register is there.
uint32_t AdapterIoBase(const sim::Machine& machine, const sim::PciFunctionConfig& f);

}  // namespace tool
