// The most accesses one call of each export may make, worked out from what the library
// does, whatever the machine answers.  A call that passes one has looped, or done work
// its algorithm never asks for; either way it is stopped on the spot.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// --- Port accesses of the hardware layer ---
//
// Internal registers (every operation writes the address register, then moves the data):
//   read or write 2, set or clear bits 4 (read, then write), pulse 8, test 2.
constexpr uint64_t kDioAccess = 2;
constexpr uint64_t kDioSetClear = 4;
constexpr uint64_t kDioPulse = 8;
constexpr uint64_t kDioTest = 2;

// EEPROM bus, one line change being one set or clear of SerialIo:
//   a data bit = set or clear the data line + pulse the clock            = 12
//   acknowledge = release, clock up, test, clock down, drive again        = 18 at most
//   start = clock, data and drive up (3), data and clock down (2),
//           seven select bits and the direction bit (8 x 12), acknowledge = 134
//   byte read = write start 134 + offset 96 + acknowledge 18 + read start 134
//               + eight bits of (clock up, test, clock down) 80 + pulse 8 + stop 16
constexpr uint64_t kEepromBit = kDioSetClear + kDioPulse;
constexpr uint64_t kEepromAck = 4 * kDioSetClear + kDioTest;
constexpr uint64_t kEepromStart = 5 * kDioSetClear + 8 * kEepromBit + kEepromAck;
constexpr uint64_t kEepromReadByte = kEepromStart + 8 * kEepromBit + kEepromAck + kEepromStart +
                                     8 * (2 * kDioSetClear + kDioTest) + kDioPulse +
                                     4 * kDioSetClear;
static_assert(kEepromReadByte == 486);

// EEPROM byte reads of one AdapterInit.  An item walk reads each offset of its list at
// most once (a tag, or a large item's two length bytes, and then moves past them; a read
// at 256 or beyond touches no bus and ends the walk), and then the item it found, at most
// 3 + 29 bytes:
//   a search of list 3 (from 0x80)                      <= 128 + 32
//   a search of list 1 or 2 (list 2: list 1 up to the configuration area, then on)
//                                                       <= 256 + 32
//   node address: three plain and two reversed copies   5 searches of list 3
//   checksum: the area in list 1, the item in list 2, then one read per covered byte
//                                                       2 searches + 256
//   configuration item                                  1 search of list 2
constexpr uint64_t kList3Search = 128 + 32;
constexpr uint64_t kList12Search = 256 + 32;
constexpr uint64_t kEepromReadsPerInit = 5 * kList3Search + 2 * kList12Search + 256 + kList12Search;
static_assert(kEepromReadsPerInit == 1920);

// Management frames: 65 clock cycles of 8 accesses, each sent bit one set or clear more.
//   read  = preamble (2 clears, 32 cycles, clear, set) 272 + start and opcode 4 x 12
//           + two addresses 10 x 12 + turnaround (release, cycle, test, cycle) 20
//           + 16 data bits of (test, cycle) 160 + idle cycle 8 + set 4        = 634 at most
//   write = preamble 272 + 4 x 12 + 10 x 12 + turnaround 2 x 12 + 16 x 12
//           + release 4 + idle cycle 8 + set 4                                 = 672
constexpr uint64_t kMiiCycle = kDioPulse;
constexpr uint64_t kMiiBit = kDioSetClear + kMiiCycle;
constexpr uint64_t kMiiPreamble = 2 * kDioSetClear + 32 * kMiiCycle + 2 * kDioSetClear;
constexpr uint64_t kMiiRead = kMiiPreamble + 14 * kMiiBit + kDioSetClear + 2 * kMiiCycle +
                              kDioTest + 16 * (kDioTest + kMiiCycle) + kMiiCycle + kDioSetClear;
constexpr uint64_t kMiiWrite =
    kMiiPreamble + 32 * kMiiBit + kDioSetClear + kMiiCycle + kDioSetClear;
static_assert(kMiiRead == 634 && kMiiWrite == 672);

// Controller reset: host command 1, EISA port 1, revision read 2, NetworkConfig write 2,
// PhyResetRelease 4, release 4, 33 clock cycles, a control write at each of 32 addresses.
constexpr uint64_t kControllerReset =
    1 + 1 + kDioAccess + kDioAccess + 2 * kDioSetClear + 33 * kMiiCycle + 32 * kMiiWrite;
// PHY discovery: a test of the line, the revision, up to 32 status reads, the two
// identifier reads, and the control register read and written back.
constexpr uint64_t kPhyDiscover = kDioTest + kDioAccess + 35 * kMiiRead + kMiiWrite;
// AdapterInit: the EEPROM reads, the chip revision, the reset and the discovery.
constexpr uint64_t kAdapterInitPorts =
    kEepromReadsPerInit * kEepromReadByte + kDioAccess + kControllerReset + kPhyDiscover;
static_assert(kAdapterInitPorts == 977770);

// --- Whole exports ---

// Limits of one export call on the machine's operating-system interfaces.
struct Bounds {
    uint64_t ports = 0;           // DetectReadPort* and DetectWritePort*
    uint64_t configRequests = 0;  // configuration reads and writes on the detection device
    uint64_t ioctls = 0;          // every DeviceIoControl
    uint64_t opens = 0;           // every CreateFileA
    uint64_t closes = 0;          // every CloseHandle
    uint64_t dosCalls = 0;        // every DefineDosDeviceA
};

constexpr uint64_t kScanSpace = 32 * 32 * 8;  // buses x devices x functions
// The I/O base probe: save, all ones, read back, restore (tried twice when it fails), for
// indexes 0 to 5.
constexpr uint64_t kProbeRequests = 5 * 6;

// Velmar3FindAdapter: one header read per place in the scan space, and a probe of each
// function that matches a row of the adapter table (at most one row; only the machine's
// own functions answer).  No port access, no driver: the detection device is opened once.
constexpr Bounds FindAdapterBounds(size_t functions) {
    const uint64_t config = kScanSpace + kProbeRequests * functions;
    return {0, config, config, 1, 0, 0};
}

// Velmar3FindPciCards: the scan twice, a bridge probed in the first pass, an adapter in
// the second (no function is both).
constexpr Bounds FindPciCardsBounds(size_t functions) {
    const uint64_t config = 2 * kScanSpace + kProbeRequests * functions;
    return {0, config, config, 1, 0, 0};
}

// Velmar3GetPhyPairs2 (and Velmar3GetPhy, which asks it about one adapter): 40 driver
// instances of a definition, an open, a query, a close and a removal each; the refusal
// route adds a definition, an open, a query, a close and a removal for the named device.
// At most two hardware detections (primary and backup; the refusal route replaces the
// main route's), each a header read and a probe, and an AdapterInit; the main route adds
// a revision read per adapter.
constexpr Bounds PairQueryBounds() {
    const uint64_t config = 2 * (1 + kProbeRequests);
    return {2 * kAdapterInitPorts + 2 * kDioAccess,
            config,
            40 + 1 + config,
            40 + 1 + 1,
            40 + 1,
            2 * 40 + 2};
}

}  // namespace fuzz
