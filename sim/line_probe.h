// A probe on one adapter's serial lines, as a logic analyzer clipped to the board would
// see them: both clocks, both data lines with who drives each, the PHY reset line and the
// management interrupt enable.  The controller reports every port access it decodes with
// the lines just before it, once the EEPROM's delayed output due at this access has reached
// the line (before anything the access itself does), and just after it.
#pragma once

#include <cstdint>

namespace sim {

// A shared data line: what the station (the controller) drives, what the device (EEPROM
// or PHY) drives, and the level it floats to with neither driving.  Drivers pull the line
// down only: the wire is the AND of every active driver.
struct DataLine {
    bool stationDrives = false;
    bool stationLevel = true;
    bool deviceDrives = false;
    bool deviceLevel = true;
    bool idle = true;

    bool Wire() const {
        if (!stationDrives && !deviceDrives) {
            return idle;
        }
        return (!stationDrives || stationLevel) && (!deviceDrives || deviceLevel);
    }
    bool operator==(const DataLine&) const = default;
};

struct SerialLines {
    bool eepromClock = false;
    DataLine eepromData;
    bool mgmtClock = false;
    DataLine mgmtData;
    bool phyReset = true;  // the PHYs held in reset (PhyResetRelease clear)
    bool mgmtIntEnable = false;
    bool operator==(const SerialLines&) const = default;
};

// How a port access used SerialIo.
enum class SerialIoUse : uint8_t { None, Read, Write };

class LineProbe {
  public:
    virtual ~LineProbe() = default;
    virtual void Accessed(const SerialLines& before, const SerialLines& settled,
                          const SerialLines& after, SerialIoUse use) = 0;
};

}  // namespace sim
