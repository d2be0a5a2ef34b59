// What one call of the library did, as the simulated machine recorded it: the
// configuration requests and how each ended, the opens of the detection device, the
// requests it refused, the driver requests, the port reads that failed, the line
// violations counted, and the controllers whose serial lines the call drove.  Every
// statement the command makes about a call is read from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace tool {

// A controller whose SerialIo the call wrote, and where it sits.
struct DrivenController {
    const sim::Controller* controller = nullptr;
    bool pci = true;
    uint32_t bus = 0, device = 0, function = 0;  // EISA: function 0, device the slot
    std::string location;                        // "00:06.0" or "eisa 0 slot 3"
};

struct CallFacts {
    std::vector<sim::ConfigRequestRecord> requests;
    std::vector<sim::DetectionOpen> detectionOpens;
    std::vector<sim::RefusedConfigRequest> refusedRequests;
    std::vector<sim::DriverRequest> driverRequests;
    std::vector<sim::FailedPortRead> failedPortReads;
    uint64_t portAccesses = 0;
    // Breaches of the line discipline the machine counted during the call.
    uint64_t eepromLineViolations = 0, mgmtLineViolations = 0;
    std::vector<DrivenController> driven;  // in machine order

    // The call went to the hardware: a port access, a configuration request, or an
    // attempt to open the detection device for one.
    bool HardwareAsked() const;
    // The first configuration read of a function's header (offset 0), or null.
    const sim::ConfigRequestRecord* HeaderRead() const;
    // The open of the detection device that failed, or the request it refused, in words
    // ("could not be opened (error=2)"); "" when it served every request.
    std::string DetectionProblem() const;
};

// Where the machine's records stand before a call, so that its facts can be cut out after.
struct CallStart {
    size_t requests = 0, opens = 0, refused = 0, driverRequests = 0, failedReads = 0;
    sim::Stats stats;
};

CallStart MarkCallStart(const sim::Machine& machine);
// The facts of the call made since start.  Clears nothing: the controllers' observations
// were cleared when the call began.
CallFacts FactsSince(sim::Machine& machine, const CallStart& start);

// "00:06.0" for a configuration request, as the machine took it: its bus and the device
// and function its slot number reached.
std::string RequestLocation(const sim::ConfigRequestRecord& r);

}  // namespace tool
