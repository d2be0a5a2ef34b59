// An EEPROM image and its inspection as velmar3 eeprom inspect shows them: as text, as
// JSON, and as i2cdump shows the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "description/eeprom_image.h"
#include "tool/format.h"

namespace tool {

// Everything the inspection found, and the image in hex; the caller adds its name.
Json InspectionJson(const description::eeprom::Image& image,
                    const description::eeprom::Inspection& r);
std::string InspectionText(const description::eeprom::Inspection& r);
// i2cdump's layout: sixteen bytes a row, then the printable ones.
std::string HexDump(const description::eeprom::Image& image);

// --- The EEPROM as read over the bus ---

// Why a register could not be read: the step of the library's random read (hw/eeprom.h)
// that went unacknowledged, as the EEPROM's record of the bus shows it.
enum class ReadFailure : uint8_t {
    None,         // read
    NoEeprom,     // no EEPROM on the bus took the select byte
    SelectWrite,  // the EEPROM did not acknowledge the select byte 0xA0
    WordAddress,  // nor the word address
    SelectRead,   // nor the select byte 0xA1 after the repeated start
    NotShown,     // the read failed, and the record shows no step that did
};
// "the EEPROM did not acknowledge the word address", ...
std::string ReadFailureText(ReadFailure failure);

// One register as a read over the bus gave it: a byte, or in word mode the word at the
// register (the byte there low, the next one high).
struct Cell {
    uint16_t value = 0;
    ReadFailure failure = ReadFailure::None;
    bool read() const { return failure == ReadFailure::None; }
};
using Cells = std::array<Cell, description::eeprom::kSize>;

// Registers first-last as i2cdump shows them in its byte mode (b: rows of sixteen, the
// printable ones beside them) and in its word mode (w: rows of eight words); a register
// that could not be read is XX (XXXX), its character X; registers outside the range are
// blank, rows outside it left out.
std::string ByteDump(const Cells& cells, unsigned first, unsigned last);
std::string WordDump(const Cells& cells, unsigned first, unsigned last);

// The runs of consecutive registers of first-last that failed for one reason.
struct FailedRun {
    unsigned first = 0, last = 0;
    ReadFailure failure = ReadFailure::None;
};
std::vector<FailedRun> FailedRuns(const Cells& cells, unsigned first, unsigned last);
// "0x02: the EEPROM did not acknowledge ...", one line per run, each indented by indent.
std::string FailedRunsText(const std::vector<FailedRun>& runs, const std::string& indent);
// [{"first","last","reason"}, ...]
Json FailedRunsJson(const std::vector<FailedRun>& runs);

}  // namespace tool
