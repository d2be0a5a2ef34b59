// What the library's calls did that the counts and the configuration requests do not tell:
// how each open of the detection device ended, the configuration requests the device
// refused before any configuration space saw them, what each driver request got back, and
// the port reads that failed.  Kept while Recording::happenings is on, so that a run can
// say what happened without reading the journal's text.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

// One CreateFileA of the detection device "\\.\NetDTect".
struct DetectionOpen {
    uint32_t error = 0;  // 0: a handle came back; otherwise the last error it left
};

// A configuration request on an open detection device that never reached configuration
// space: the device refuses requests, or the request's buffers are wrong.
struct RefusedConfigRequest {
    bool write = false;
    uint32_t error = 0;
};

// One statistics request to a driver device.
struct DriverRequest {
    uint32_t device = 0;  // index into the machine's driver devices
    uint32_t oid = 0;     // the object asked for (0 when the input held none)
    uint32_t error = 0;   // 0: answered
};

// A framework port read that failed (the port_read_fail_at fault), which leaves the
// caller's variable as it was.
struct FailedPortRead {
    uint64_t number = 0;  // of the run's port reads, from 1
    uint32_t interfaceType = 0, bus = 0, port = 0;
    unsigned width = 0;
};

struct Happenings {
    std::vector<DetectionOpen> detectionOpens;
    std::vector<RefusedConfigRequest> refusedConfigRequests;
    std::vector<DriverRequest> driverRequests;
    std::vector<FailedPortRead> failedPortReads;
};

}  // namespace sim
