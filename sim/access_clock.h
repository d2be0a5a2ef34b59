// Machine time.  On the machines the library runs on, one framework port access takes about
// 1 us, and it is the unit the devices' timing rules are given in (the EEPROM's tAA).  Every
// port access of the machine passes one unit, whichever function decodes it or none, since
// the time passes on the board whatever the access reaches.  Configuration requests and
// operating-system calls pass none.
#pragma once

#include <cstdint>

namespace sim {

struct AccessClock {
    // The port accesses taken so far: the access in progress is access `now` (from 1).
    uint64_t now = 0;
};

}  // namespace sim
