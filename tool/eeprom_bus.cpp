#include "tool/eeprom_bus.h"

#include "host/hw_binding.h"
#include "hw/eeprom.h"

namespace tool {

namespace {

constexpr uint8_t kSelectWrite = 0xA0;
constexpr uint8_t kSelectRead = 0xA1;

// The step that failed: the last unacknowledged select byte or word address the read put
// on the bus, from the EEPROM's record of it (events from `from` on).
ReadFailure Failure(const sim::Observations& seen, size_t from) {
    if (seen.eeprom.size() <= from) {
        return ReadFailure::NoEeprom;
    }
    for (size_t i = seen.eeprom.size(); i-- > from;) {
        const sim::EepromEvent& e = seen.eeprom[i];
        if (e.acknowledged) {
            continue;
        }
        if (e.kind == sim::EepromEvent::Kind::WordAddress) {
            return ReadFailure::WordAddress;
        }
        if (e.kind == sim::EepromEvent::Kind::Select) {
            return e.value == kSelectRead    ? ReadFailure::SelectRead
                   : e.value == kSelectWrite ? ReadFailure::SelectWrite
                                             : ReadFailure::NotShown;
        }
    }
    return ReadFailure::NotShown;
}

Cell ReadByte(uint32_t ioBase, unsigned offset, const sim::Controller& adapter) {
    const size_t from = adapter.observations().eeprom.size();
    uint8_t byte = 0;
    Cell cell;
    if (hw::EepromReadByte(ioBase, offset, &byte) == hw::kOk) {
        cell.value = byte;
    } else {
        cell.failure = Failure(adapter.observations(), from);
    }
    return cell;
}

}  // namespace

Cells ReadEepromOverBus(sim::Machine& machine, const AdapterTarget& target, unsigned first,
                        unsigned last, bool words, uint32_t* ioBase) {
    *ioBase = TargetIoBase(machine, target);
    const sim::Controller& adapter = TargetController(machine, target);
    host::HwBinding binding(machine, target.busType, target.bus);
    Cells cells;
    for (unsigned r = first; r <= last && r < hw::kEepromSize; ++r) {
        Cell low = ReadByte(*ioBase, r, adapter);
        if (words && low.read()) {
            const Cell high = ReadByte(*ioBase, (r + 1) % hw::kEepromSize, adapter);
            low.value = static_cast<uint16_t>(low.value | high.value << 8);
            low.failure = high.failure;
        }
        cells[r] = low;
    }
    return cells;
}

}  // namespace tool
