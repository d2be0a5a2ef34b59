// Choosing one adapter of a machine file by where it sits, for the views of one adapter:
// a PCI function by lspci's selector, an EISA adapter by its bus and slot.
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

// An adapter on the PCI bus or in an EISA slot, as the views of one adapter reach it.
struct AdapterTarget {
    uint32_t busType = 0;  // the interface type its port accesses carry: 5 PCI, 2 EISA
    uint32_t bus = 0;
    uint32_t slot = 0;                 // the PCI slot number byte, or the EISA slot
    uint8_t device = 0, function = 0;  // PCI only
    std::string location;              // "00:06.0", "eisa:0:3" (SlotName, EisaSlotName)
    std::string title;                 // the location and the board, as the views head it
    const sim::AdapterConfig* adapter = nullptr;

    bool pci() const;
};

// -s: a PCI selector as PickAdapter takes it, or eisa:BUS:SLOT (ParseEisaLocation).
AdapterTarget PickTarget(const sim::MachineConfig& config, const std::string& selector,
                         const std::string& option);

// The I/O base the library finds for the adapter.  PCI: from configuration space as it
// stands, by the rule of bus::PciFindIoRange (bus/probe_io_base.cpp): nothing while I/O
// decoding is off, else the first of base address registers 0-5 that holds an I/O
// register's bit 0, its low four bits cleared; throws RunFailed saying why when there is
// none.  EISA: the slot's own I/O space (bus::EisaSlotIoBase).
uint32_t TargetIoBase(const sim::Machine& machine, const AdapterTarget& target);

// The controller the machine has there.
sim::Controller& TargetController(sim::Machine& machine, const AdapterTarget& target);

}  // namespace tool
