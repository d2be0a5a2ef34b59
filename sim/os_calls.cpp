// The Win32 calls the library makes, as the operating system answers them: opening device
// objects through the DOS name space, device control requests, DOS name definitions and
// handles.  While the journal is on, every call goes into it with its exact arguments.
// GCC 12 reports a false -Wrestrict inside std::string's inlined copies here (GCC PR 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bus/pci_registers.h"
#include "sim/machine.h"
#include "sim/machine_impl.h"
#include "sim/nt_devices.h"

namespace sim {

namespace {

constexpr char kDevicePrefix[] = "\\\\.\\";
constexpr uint32_t kDispositionMin = 1;  // CREATE_NEW
constexpr uint32_t kDispositionMax = 5;  // TRUNCATE_EXISTING
constexpr size_t kJournalBytes = 64;

std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}
std::string Dec(uint64_t v) {
    return std::to_string(v);
}
std::string Ptr(const void* p) {
    return p ? "ptr" : "null";
}
std::string Str(const char* s) {
    return s ? "\"" + std::string(s) + "\"" : "null";
}
std::string Handle(const void* h) {
    return Hex(reinterpret_cast<uintptr_t>(h));
}

std::string Bytes(const void* p, uint32_t size) {
    if (!p) {
        return "null";
    }
    const uint8_t* b = static_cast<const uint8_t*>(p);
    std::string out = "[";
    for (uint32_t i = 0; i < size && i < kJournalBytes; ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", b[i]);
        out += buf;
    }
    if (size > kJournalBytes) {
        out += " ...";
    }
    return out + "]";
}

// The object a statistics request asked a driver for: its 4-byte input.
void RecordDriverRequest(Machine::Impl& m, size_t device, const void* in, uint32_t inSize,
                         uint32_t error) {
    uint32_t oid = 0;
    if (in != nullptr && inSize >= sizeof oid) {
        std::memcpy(&oid, in, sizeof oid);
    }
    m.happenings.driverRequests.push_back({static_cast<uint32_t>(device), oid, error});
}

std::string Failed(uint32_t error) {
    return "0 error=" + Dec(error);
}

void* InvalidHandle() {
    return reinterpret_cast<void*>(~static_cast<uintptr_t>(0));
}

// The journal entry of the call being made, its arguments spelled by `spell`; null while
// the journal is off, and nothing is spelled.
template <typename Spell>
OsCall* Enter(Machine::Impl& m, Spell spell) {
    if (!m.recording.journal) {
        return nullptr;
    }
    m.journal.push_back({spell(), ""});
    return &m.journal.back();
}

template <typename Spell>
void Answer(OsCall* entry, Spell spell) {
    if (entry != nullptr) {
        entry->result = spell();
    }
}

// Kept out of line: a configuration request with the journal off spells nothing.
[[gnu::noinline]] OsCall* EnterIoctl(Machine::Impl& m, void* device, uint32_t code, void* in,
                                     uint32_t inSize, void* out, uint32_t outSize,
                                     uint32_t* returned, void* overlapped) {
    return Enter(m, [&] {
        return "DeviceIoControl(" + Handle(device) + "," + Hex(code) + "," + Bytes(in, inSize) +
               "," + Dec(inSize) + "," + Ptr(out) + "," + Dec(outSize) + "," + Ptr(returned) + "," +
               Ptr(overlapped) + ")";
    });
}

[[gnu::noinline]] void AnswerIoctl(OsCall* entry, IoctlResult r) {
    entry->result = r.error ? Failed(r.error) : "1 returned=" + Dec(r.returned);
}

// The command register, the BARs (a bridge's two, then its bus numbers and I/O window, up
// to the prefetchable window's upper halves) and the I/O window's upper halves decide who
// decodes which port.
bool MovesRanges(const ConfigRequest& r) {
    auto touches = [&r](uint32_t begin, uint32_t end) {
        return r.offset < end && begin < r.offset + r.length;
    };
    using namespace bus;
    return touches(kPciCommandOffset, kPciCommandOffset + 2) ||
           touches(kPciBar0Offset, PciBarOffset(kPciBarCount)) ||
           touches(kPciIoBaseUpperOffset, kPciIoLimitUpperOffset + 2);
}

}  // namespace

void* Machine::CreateFileA(const char* path, uint32_t access, uint32_t share, void* security,
                           uint32_t disposition, uint32_t flags, void* templateFile) {
    Impl& m = *impl_;
    OsCall* entry = Enter(m, [&] {
        return "CreateFileA(" + Str(path) + "," + Hex(access) + "," + Dec(share) + "," +
               Ptr(security) + "," + Dec(disposition) + "," + Hex(flags) + "," + Ptr(templateFile) +
               ")";
    });
    size_t prefix = std::strlen(kDevicePrefix);
    const bool named = path != nullptr && std::strncmp(path, kDevicePrefix, prefix) == 0;
    const bool detectionName = named && EqualNoCase(path + prefix, kDetectionDeviceDosName);
    auto fail = [&](uint32_t error) {
        m.lastError = error;
        Answer(entry, [&] { return "INVALID_HANDLE_VALUE error=" + Dec(error); });
        if (detectionName && m.recording.happenings) {
            m.happenings.detectionOpens.push_back({error});
        }
        return InvalidHandle();
    };
    if (path == nullptr || disposition < kDispositionMin || disposition > kDispositionMax) {
        return fail(win32::kErrorInvalidParameter);
    }
    if (!named) {
        return fail(win32::kErrorFileNotFound);
    }
    std::optional<std::string> target = m.dos.Resolve(path + prefix);
    Impl::Object object;
    if (!target || !m.OpenObject(*target, &object)) {
        return fail(win32::kErrorFileNotFound);
    }
    if ((detectionName || object.detection) && m.recording.happenings) {
        m.happenings.detectionOpens.push_back({0});
    }
    uintptr_t h = m.nextHandle;
    m.nextHandle += 4;
    m.handles.push_back({h, object});
    ++m.stats.device_opens;
    void* handle = reinterpret_cast<void*>(h);
    Answer(entry, [&] { return Handle(handle); });
    return handle;
}

int Machine::DeviceIoControl(void* device, uint32_t code, void* in, uint32_t inSize, void* out,
                             uint32_t outSize, uint32_t* returned, void* overlapped) {
    Impl& m = *impl_;
    ++m.stats.ioctls;
    OsCall* entry = m.recording.journal ? EnterIoctl(m, device, code, in, inSize, out, outSize,
                                                     returned, overlapped)
                                        : nullptr;
    auto finish = [&](IoctlResult r) {
        if (returned) {
            *returned = r.error ? 0 : r.returned;
        }
        if (entry != nullptr) {
            AnswerIoctl(entry, r);
        }
        return r.error ? m.Fail(r.error) : 1;
    };

    const Impl::Object* opened = m.Opened(reinterpret_cast<uintptr_t>(device));
    if (opened == nullptr) {
        return finish({win32::kErrorInvalidHandle, 0});
    }
    const Impl::Object object = *opened;
    bool configCode = code == kIoctlPciConfigRead || code == kIoctlPciConfigWrite;
    if (object.detection && configCode) {
        ++(code == kIoctlPciConfigRead ? m.stats.config_reads : m.stats.config_writes);
        ++m.configRequestCount;
    }
    // Without an overlapped structure the call completes here and must say how much moved.
    if (returned == nullptr && overlapped == nullptr) {
        return finish({win32::kErrorInvalidParameter, 0});
    }
    if (!object.detection) {
        IoctlResult r =
            DriverControl(m.config.devices[object.device], code, in, inSize, out, outSize);
        if (m.recording.happenings) {
            RecordDriverRequest(m, object.device, in, inSize, r.error);
        }
        return finish(r);
    }
    // A configuration request the device turns away before configuration space sees it.
    auto refuse = [&](uint32_t error) {
        if (configCode && m.recording.happenings) {
            m.happenings.refusedConfigRequests.push_back({code == kIoctlPciConfigWrite, error});
        }
        return finish({error, 0});
    };
    if (m.config.detectionDevice == DetectionDevice::Refuses || !configCode) {
        return refuse(win32::kErrorInvalidFunction);
    }
    ConfigRequest request;
    uint32_t error = ParseConfigRequest(in, inSize, out, outSize, &request);
    if (error) {
        return refuse(error);
    }
    bool write = code == kIoctlPciConfigWrite;
    ConfigRequestRecord record{write,          request.bus,    request.slot,
                               request.offset, request.length, false};
    record.device = request.device();
    record.function = request.function();
    if (m.config.configFailAt != 0 && m.configRequestCount == m.config.configFailAt) {
        record.error = win32::kErrorGenFailure;
        m.configRequests.push_back(record);
        return finish({win32::kErrorGenFailure, 0});
    }
    const ConfigTarget target = m.RequestTarget(request.bus, request.device(), request.function());
    IoctlResult r =
        ConfigTransfer(target, write, request, m.TransferLimit(m.configRequestCount), out);
    if (write && MovesRanges(request)) {
        m.RoutesChanged();
    }
    record.ok = true;
    record.transferred = r.returned;
    record.reached = target.function != nullptr;
    m.configRequests.push_back(record);
    return finish(r);
}

int Machine::DefineDosDeviceA(uint32_t flags, const char* name, const char* target) {
    Impl& m = *impl_;
    bool remove = (flags & ddd::kRemoveDefinition) != 0;
    ++(remove ? m.stats.dos_removes : m.stats.dos_defines);
    OsCall* entry = Enter(m, [&] {
        return "DefineDosDeviceA(" + Dec(flags) + "," + Str(name) + "," + Str(target) + ")";
    });
    uint32_t error = 0;
    if (!remove && (m.config.dosDefineFails || m.stats.dos_defines == m.config.dosDefineFailAt)) {
        error = win32::kErrorAccessDenied;
    } else {
        error = m.dos.Define(flags, name, target);
    }
    if (error) {
        Answer(entry, [&] { return Failed(error); });
        return m.Fail(error);
    }
    Answer(entry, [] { return std::string("1"); });
    return 1;
}

int Machine::CloseHandle(void* handle) {
    Impl& m = *impl_;
    OsCall* entry = Enter(m, [&] { return "CloseHandle(" + Handle(handle) + ")"; });
    auto open = std::find_if(m.handles.begin(), m.handles.end(), [handle](const auto& h) {
        return h.handle == reinterpret_cast<uintptr_t>(handle);
    });
    if (open == m.handles.end()) {
        Answer(entry, [] { return Failed(win32::kErrorInvalidHandle); });
        return m.Fail(win32::kErrorInvalidHandle);
    }
    m.handles.erase(open);
    Answer(entry, [] { return std::string("1"); });
    return 1;
}

uint32_t Machine::GetLastError() {
    if (impl_->recording.journal) {
        impl_->journal.push_back({"GetLastError()", Dec(impl_->lastError)});
    }
    return impl_->lastError;
}

}  // namespace sim
