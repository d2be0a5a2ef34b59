// An EEPROM image and its inspection as velmar3 eeprom inspect shows them: as text, as
// JSON, and as i2cdump shows the bytes.
#pragma once

#include <string>

#include "description/eeprom_image.h"
#include "tool/format.h"

namespace tool {

// Everything the inspection found, and the image in hex; the caller adds its name.
Json InspectionJson(const sim::eeprom::Image& image, const sim::eeprom::Inspection& r);
std::string InspectionText(const sim::eeprom::Inspection& r);
// i2cdump's layout: sixteen bytes a row, then the printable ones.
std::string HexDump(const sim::eeprom::Image& image);

}  // namespace tool
