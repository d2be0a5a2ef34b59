// A running simulated machine: PCI configuration space, adapters behind their I/O ranges,
// the detection device, the adapters' network drivers and the DOS device names, as the
// library reaches them through its platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/platform.h"
#include "sim/bridge_path.h"
#include "sim/config.h"
#include "sim/config_space.h"
#include "sim/controller.h"
#include "sim/happenings.h"

namespace sim {

// Counts of the calls the library made, each counted whatever its outcome (device_opens:
// only opens that returned a usable handle), of the library's breaches of the line
// discipline on every adapter's EEPROM bus and management bus, of the clock rises that came
// before an EEPROM's output was valid, and of the data bytes it sent any adapter's EEPROM to
// write.
struct Stats {
    uint64_t port_reads = 0;
    uint64_t port_writes = 0;
    uint64_t config_reads = 0;
    uint64_t config_writes = 0;
    uint64_t ioctls = 0;
    uint64_t device_opens = 0;
    uint64_t dos_defines = 0;
    uint64_t dos_removes = 0;
    uint64_t eeprom_line_violations = 0;
    uint64_t mii_line_violations = 0;
    uint64_t eeprom_timing_violations = 0;
    uint64_t eeprom_writes = 0;
};

// One operating-system call as the library made it.  `call` spells the arguments exactly:
// strings quoted as passed (or null), pointers as null or ptr, handles, access masks, flags
// and control codes in hex, other numbers in decimal, the input buffer of DeviceIoControl
// as its bytes:
//   CreateFileA("\\.\NetDTect",0xc0000000,3,null,1,0x40000080,null)
//   DeviceIoControl(0x100,0x220041,[00 00 00 00 05 00 00 00 10 00 00 00 04 00 00 00],
//                   16,ptr,4,ptr,null)                          (one line in the journal)
//   DefineDosDeviceA(1,"Tmp_VM3_DosName","\Device\KelVM31")
//   CloseHandle(0x100)
//   GetLastError()
// `result` is what came back: a handle ("0x100") or "INVALID_HANDLE_VALUE error=2" for
// CreateFileA; "1", "1 returned=4" or "0 error=87" for the others; the value for
// GetLastError.
struct OsCall {
    std::string call;
    std::string result;
};

// One configuration request that reached the detection device with a well-formed block.
struct ConfigRequestRecord {
    bool write = false;
    uint32_t bus = 0, slot = 0, offset = 0, length = 0;
    bool ok = false;           // false: failed by the configFailAt fault
    uint32_t transferred = 0;  // the bytes it moved, as reported back
    // Where the machine took the slot number to: its bits 0-4 and 5-7.
    uint8_t device = 0, function = 0;
    bool reached = false;  // a function's configuration space took it
    uint32_t error = 0;    // the last error a failed request left
};

// What the machine writes down beyond its counts and configRequests.  Each record costs
// time on every call it covers, so a run keeps only what someone reads; all are off at the
// start.  (A controller's SerialIo line log has its own switch, SetSerialLog.)
struct Recording {
    bool journal = false;     // journal(): every operating-system call, spelled out
    bool trace = false;       // trace(): the library's trace lines
    bool happenings = false;  // happenings(): opens, refusals, driver answers, failed reads
};

class Machine : public host::Platform {
  public:
    explicit Machine(const MachineConfig& config);
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // A port access: the machine's time passes by one, and the function or EISA slot that
    // decodes the port takes it.
    uint32_t ReadPort(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                      void* value) override;
    uint32_t WritePort(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                       uint32_t value) override;
    void* CreateFileA(const char* path, uint32_t access, uint32_t share, void* security,
                      uint32_t disposition, uint32_t flags, void* templateFile) override;
    int DeviceIoControl(void* device, uint32_t code, void* in, uint32_t inSize, void* out,
                        uint32_t outSize, uint32_t* returned, void* overlapped) override;
    int DefineDosDeviceA(uint32_t flags, const char* name, const char* target) override;
    int CloseHandle(void* handle) override;
    uint32_t GetLastError() override;
    void Trace(const char* line) override;

    const Stats& stats() const;
    // What is recorded from the next call on (see Recording).
    void SetRecording(const Recording& recording);
    const Recording& recording() const;
    // The description the machine was built from.
    const MachineConfig& config() const;
    // Trace lines the library formatted, in order, while recording.trace is on.
    const std::vector<std::string>& trace() const;
    // DOS names defined during the run and not removed, as "NAME=TARGET", oldest first.
    std::vector<std::string> LeftoverDosNames() const;

    // Observation hooks for tests.  None of them counts as an access; through the
    // controllers a test may also listen to an adapter's lines or keep its SerialIo log.
    //
    // Every operating-system call in order, with its exact arguments (see OsCall), while
    // recording.journal is on.
    const std::vector<OsCall>& journal() const;
    // The well-formed configuration requests the detection device saw, in order.
    const std::vector<ConfigRequestRecord>& configRequests() const;
    // How requests cross the machine's PCI-to-PCI bridges, as they stand.
    const BridgePaths& bridgePaths() const;
    // What else happened while recording.happenings was on (see Happenings).
    const Happenings& happenings() const;
    // A PCI function's configuration space as it stands (null: no such function).
    const ConfigSpace* PciFunction(uint8_t bus, uint8_t device, uint8_t function) const;
    // The controller of a PCI function or of an EISA slot (null: no adapter there).  Through
    // it: internal registers (Internal), PHY registers (phy(address)->Read), the EEPROM
    // (eeprom()), and the SerialIo line log (SetSerialLog(true), serialLog()): one entry per
    // SerialIo write with the value written and the resulting levels of EepromClock, the
    // EEPROM data line, EepromDriveEnable, MgmtClock, the management data line,
    // MgmtDriveEnable, MgmtIntEnable and PhyResetRelease.
    Controller* PciAdapter(uint8_t bus, uint8_t device, uint8_t function);
    Controller* EisaAdapter(uint8_t bus, uint8_t slot);
    // Whether the usual port accesses take the machine's one shortcut (port_shortcut.h; on
    // from the start); off, every access takes the plain path the shortcut stands for.
    void UseShortcut(bool on);
    // The mappings a DOS device name holds now, newest first.
    std::vector<std::string> DosMappings(const std::string& name) const;
    // The error GetLastError would return, without making the call.
    uint32_t lastError() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
