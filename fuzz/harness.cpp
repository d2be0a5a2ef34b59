#include "fuzz/harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/pci_config.h"
#include "bus/pci_registers.h"
#include "bus/port_io.h"
#include "fuzz/machine_json.h"
#include "hw/services.h"
#include "platform/seam.h"
#include "setup/globals.h"
#include "sim/serial_bus_breach.h"

extern "C" int VM3_STDCALL DllMain(void* module, uint32_t reason, void* reserved);

namespace fuzz {

namespace {

constexpr uint32_t kProcessDetach = 0;
constexpr uint32_t kProcessAttach = 1;
constexpr size_t kLineBuffer = 256;  // the library formats every trace line into this much
constexpr char kDetectionPath[] = "\\\\.\\NetDTect";
// Secondary status bits 11 and 12-15, in the dword of the I/O base and limit.
constexpr uint32_t kSecondaryStatusErrors = 0xF9000000;
constexpr unsigned kIoWindowDword = (bus::kPciIoBaseOffset - bus::kPciBar0Offset) / 4;

std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

void Broken(const std::string& what) {
    std::fprintf(stderr, "\n==== invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void Guard::Begin(const char* call, const Bounds& bounds) {
    call_ = call;
    bounds_ = bounds;
    counts_ = {};
    configBase_ = ConfigRequests(machine_.stats());
    inCall_ = true;
}

void Guard::End() {
    inCall_ = false;
    // Whatever the machine's devices did, the library kept the discipline of both serial
    // buses (a faulty device's misbehaviour is never counted as the library's), kept the
    // EEPROM's clock low for tAA before each rise, and wrote no EEPROM, unless another
    // function took some of an adapter's ports.
    const std::string breach = sim::SerialBusBreach(machine_);
    if (!breach.empty()) {
        Broken(std::string(call_) + " " + breach);
    }
    size_t detection = 0;
    for (const auto& [handle, path] : open_) {
        if (path != kDetectionPath) {
            Broken(std::string(call_) + " returned with " + path + " still open");
        }
        ++detection;
    }
    if (detection > 1) {
        Broken(std::string(call_) + " holds the detection device open twice");
    }
}

void Guard::Exceeded(uint64_t bound, const char* what) const {
    Broken(std::string(call_) + ": more than " + std::to_string(bound) + " " + what);
}

void* Guard::CreateFileA(const char* path, uint32_t access, uint32_t share, void* security,
                         uint32_t disposition, uint32_t flags, void* templateFile) {
    Check(++counts_.opens, bounds_.opens, "opens");
    void* handle =
        machine_.CreateFileA(path, access, share, security, disposition, flags, templateFile);
    if (handle != nullptr && handle != plat::InvalidHandle()) {
        open_[handle] = path != nullptr ? path : "(null)";
    }
    return handle;
}

int Guard::DeviceIoControl(void* device, uint32_t code, void* in, uint32_t inSize, void* out,
                           uint32_t outSize, uint32_t* returned, void* overlapped) {
    Check(++counts_.ioctls, bounds_.ioctls, "device control requests");
    if (open_.find(device) == open_.end()) {
        Broken(std::string(call_) + ": a device control request on handle " +
               Hex(reinterpret_cast<uintptr_t>(device)) + ", which is not open");
    }
    const int ok =
        machine_.DeviceIoControl(device, code, in, inSize, out, outSize, returned, overlapped);
    counts_.configRequests = ConfigRequests(machine_.stats()) - configBase_;
    Check(counts_.configRequests, bounds_.configRequests, "configuration requests");
    return ok;
}

int Guard::DefineDosDeviceA(uint32_t flags, const char* name, const char* target) {
    Check(++counts_.dosCalls, bounds_.dosCalls, "DOS name definitions and removals");
    return machine_.DefineDosDeviceA(flags, name, target);
}

int Guard::CloseHandle(void* handle) {
    Check(++counts_.closes, bounds_.closes, "closes");
    if (open_.erase(handle) == 0) {
        Broken(std::string(call_) + ": closed handle " + Hex(reinterpret_cast<uintptr_t>(handle)) +
               ", which is not open");
    }
    return machine_.CloseHandle(handle);
}

uint32_t Guard::GetLastError() {
    return machine_.GetLastError();
}

void Guard::Trace(const char* line) {
    if (line == nullptr || std::memchr(line, '\0', kLineBuffer) == nullptr) {
        Broken(std::string(call_) + ": a trace line not terminated within " +
               std::to_string(kLineBuffer) + " bytes");
    }
    machine_.Trace(line);
}

void AttachLibrary(Guard& guard) {
    // Everything a load of the library starts from zero: the globals of setup/globals.h,
    // bus/port_io.h and bus/pci_config.h, and the hardware layer's copy of the services
    // (library_state.py fails the build if the library gains any other writable data).
    bus::CurrentBusType = 0;
    bus::CurrentBusNumber = 0;
    setup::HwReady = 0;
    bus::DetectionDevice = nullptr;
    std::memset(setup::ResultText, 0, sizeof setup::ResultText);
    hw::Services = hw::HwServices{};
    host::Bind(&guard);
    if (DllMain(nullptr, kProcessAttach, nullptr) != 1) {
        Broken("the process attach did not return 1");
    }
    if (setup::HwReady != 1) {
        Broken("the hardware layer refused the service table");
    }
}

void DetachLibrary(Guard& guard) {
    guard.Begin("process detach", Bounds{0, 0, 0, 0, 1, 0});
    if (DllMain(nullptr, kProcessDetach, nullptr) != 1) {
        Broken("the process detach did not return 1");
    }
    guard.End();
    host::Bind(nullptr);
}

BarDwords Bars(const sim::Machine& machine, const sim::MachineConfig& config) {
    BarDwords out;
    for (const sim::PciFunctionConfig& f : config.pci) {
        const sim::ConfigSpace* space = machine.PciFunction(f.bus, f.device, f.function);
        std::array<uint32_t, bus::kPciBarCount> dwords{};
        for (unsigned i = 0; i < bus::kPciBarCount; ++i) {
            dwords[i] = space ? space->Read(bus::PciBarOffset(i), 4) : 0xFFFFFFFF;
        }
        // A bridge's secondary status shares the dword at 0x1C with its I/O window, and its
        // error bits clear when written with ones: probing index 3 (all ones, then the saved
        // value) clears them, which the probe cannot avoid.  Everything else must stay.
        if (space != nullptr && space->headerType() == bus::kPciLayoutBridge) {
            dwords[kIoWindowDword] &= ~kSecondaryStatusErrors;
        }
        out[uint32_t{f.bus} << 8 | uint32_t{f.device} << 3 | f.function] = dwords;
    }
    return out;
}

void CheckBarsKept(const sim::Machine& machine, const BarDwords& before, const BarDwords& after,
                   const char* call) {
    // The library does not look at the byte count of a request, so a register access that
    // the machine cut short (a saved value read in part, or a restore written in part) can
    // leave the register changed; the framework cuts short only reads of absent functions.
    for (const sim::ConfigRequestRecord& r : machine.configRequests()) {
        if (r.ok && r.transferred < r.length && r.offset >= bus::kPciBar0Offset &&
            r.offset < bus::PciBarOffset(bus::kPciBarCount)) {
            return;
        }
    }
    for (const auto& [where, dwords] : before) {
        const std::array<uint32_t, bus::kPciBarCount>& now = after.at(where);
        for (unsigned i = 0; i < bus::kPciBarCount; ++i) {
            // A register that held all ones is restored with the sizing write itself: one
            // that reads otherwise after it (its size mask with bit 0 clear) cannot be put
            // back by any program.
            if (now[i] != dwords[i] && dwords[i] != 0xFFFFFFFF) {
                Broken(std::string(call) + " changed configuration dword " +
                       Hex(bus::PciBarOffset(i)) + " of bus " + std::to_string(where >> 8) +
                       " device " + std::to_string((where >> 3) & 31) + " function " +
                       std::to_string(where & 7) + ": " + Hex(dwords[i]) + " became " +
                       Hex(now[i]));
            }
        }
    }
}

void CheckNoLeftoverDosNames(const sim::Machine& machine, const char* call) {
    const std::vector<std::string> left = machine.LeftoverDosNames();
    if (!left.empty()) {
        Broken(std::string(call) + " left the DOS name " + left.front() + " defined");
    }
}

DosMap DosNamesOf(const sim::Machine& machine, const sim::MachineConfig& config) {
    DosMap out;
    out["Tmp_VM3_DosName"] = machine.DosMappings("Tmp_VM3_DosName");
    for (const sim::DosNameConfig& d : config.dosNames) {
        out[d.name] = machine.DosMappings(d.name);
    }
    return out;
}

void CheckDosNamesKept(const DosMap& before, const DosMap& after, const char* call) {
    for (const auto& [name, mappings] : before) {
        if (after.at(name) != mappings) {
            Broken(std::string(call) + " changed what the DOS name " + name +
                   " defined before it maps to");
        }
    }
}

void CheckResultText(const char* text, const char* call) {
    if (text != setup::ResultText) {
        Broken(std::string(call) + " handed back text that is not the result buffer");
    }
    if (std::memchr(text, '\0', setup::kResultTextSize) == nullptr) {
        Broken(std::string(call) + ": the result text is not terminated within " +
               std::to_string(setup::kResultTextSize) + " bytes");
    }
}

bool Showing() {
    static const bool showing = std::getenv("VELMAR3_FUZZ_SHOW") != nullptr;
    return showing;
}

void Show(const sim::MachineConfig& machine, const std::vector<std::string>& args) {
    if (!Showing()) {
        return;
    }
    std::fprintf(stderr, "%s\n", ScenarioText(machine, args).c_str());
}

}  // namespace fuzz
