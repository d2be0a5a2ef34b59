// Velmar3GetPhyPairs2: the PHY type codes of a primary adapter and its backup, from the
// running driver instances' pair configuration records where they describe the adapters,
// otherwise from the hardware.
#include "bus/eisa.h"
#include "bus/port_io.h"
#include "hw/adapter_init.h"
#include "platform/seam.h"
#include "setup/detect_phy.h"
#include "setup/globals.h"
#include "setup/text.h"
#include "setup/trace.h"
#include "velmar3.h"

namespace {

constexpr uint32_t kQueryGlobalStats = 0x170002;  // IOCTL_NDIS_QUERY_GLOBAL_STATS
constexpr uint32_t kPairConfigurationObject = 0xFF020312;
constexpr uint32_t kPhyPairObject = 0xFF020303;
constexpr uint32_t kDriverInstances = 40;

constexpr char kTemporaryDosName[] = "Tmp_VM3_DosName";
constexpr char kTemporaryDosPath[] = "\\\\.\\Tmp_VM3_DosName";
constexpr uint32_t kDeviceNameSize = 256;
constexpr char kDevicePrefix[] = "\\Device\\";
constexpr uint32_t kValueSize = 6;  // the 6-byte value of an entry and of a result

constexpr uint32_t kDefineRaw = 1;
constexpr uint32_t kRemoveRaw = 3;
constexpr uint32_t kRemoveRawExact = 7;

struct Adapter {
    uint32_t Bus;
    uint32_t BusType;
    uint32_t Slot;
    uint32_t IoBase;
};

struct Query {
    Adapter Primary;
    Adapter Backup;
    PhyPairResult* Result;
};

plat::Handle OpenTemporaryName() {
    return plat::CreateFile(kTemporaryDosPath, plat::kReadWriteAccess, plat::kShareReadWrite,
                            nullptr, plat::kOpenExisting, 0, nullptr);
}

bool DefineTemporaryName(const char* target) {
    return plat::DefineDosDevice(kDefineRaw, kTemporaryDosName, target) != 0;
}

void RemoveTemporaryName(uint32_t flags) {
    plat::DefineDosDevice(flags, kTemporaryDosName, nullptr);
}

bool QueryObject(plat::Handle device, uint32_t object, void* answer, uint32_t size) {
    uint32_t objectId = object;
    uint32_t returned = 0;
    return plat::DeviceIoControl(device, kQueryGlobalStats, &objectId, sizeof objectId, answer,
                                 size, &returned, nullptr) != 0;
}

uint32_t DetectAdapter(const Adapter& adapter) {
    return setup::HardwareDetectPhy(adapter.Bus, adapter.BusType, adapter.Slot, adapter.IoBase);
}

// PCI adapters are told apart by bus, slot and I/O base; EISA adapters by bus and slot.
bool Describes(const DriverPairEntry& entry, const Adapter& adapter) {
    if (entry.BusType == bus::kBusTypePci) {
        return adapter.BusType == bus::kBusTypePci && entry.Bus == adapter.Bus &&
               entry.PciSlot == adapter.Slot && entry.IoBase == adapter.IoBase;
    }
    if (entry.BusType == bus::kBusTypeEisa) {
        return adapter.BusType == bus::kBusTypeEisa && entry.Bus == adapter.Bus &&
               entry.EisaSlot == adapter.Slot;
    }
    return false;
}

void CopyValue(uint8_t* to, const uint8_t* from) {
    for (uint32_t i = 0; i < kValueSize; ++i) {
        to[i] = from[i];
    }
}

// Match lines, by entry (P, B) and by the adapter the entry describes (primary, backup).
constexpr const char* kMatchLines[2][2] = {
    {"Primary Data matches primary nic [Phy = %d]", "Primary Data matches backup nic [Phy = %d]"},
    {"Backup Data matches primary nic [Phy = %d]", "Backup Data matches backup nic [Phy = %d]"},
};

// The primary is tested first; an entry that describes it is not tested against the backup.
void TakeEntry(const Query& query, uint32_t which, const DriverPairEntry& entry, uint32_t revision,
               const uint8_t* value) {
    PhyPairResult& result = *query.Result;
    if (Describes(entry, query.Primary)) {
        result.PrimaryPhy = entry.Phy;
        result.PrimaryRevision = revision;
        CopyValue(result.PrimaryValue, value);
        setup::TraceLine(kMatchLines[which][0], static_cast<int>(entry.Phy));
    } else if (Describes(entry, query.Backup)) {
        result.BackupPhy = entry.Phy;
        result.BackupRevision = revision;
        CopyValue(result.BackupValue, value);
        setup::TraceLine(kMatchLines[which][1], static_cast<int>(entry.Phy));
    }
}

// Both codes from the hardware; a backup that is not there stays undetermined.
void DetectBoth(const Query& query) {
    query.Result->PrimaryPhy = DetectAdapter(query.Primary);
    query.Result->BackupPhy =
        query.Backup.BusType != 0 ? DetectAdapter(query.Backup) : VELMAR3_PHY_UNDETERMINED;
}

// A driver instance refused the pair configuration record: the named device is asked for a
// ready-made answer instead.  deviceName is the caller's buffer, free once the instance has
// refused: one buffer on the stack, not two, under the hardware detection that may follow.
void AskNamedDevice(const Query& query, const char* name, plat::Handle instance,
                    bool instanceDefined, char (&deviceName)[kDeviceNameSize]) {
    plat::CloseHandle(instance);
    if (name[0] == '\0') {
        if (instanceDefined) {
            RemoveTemporaryName(kRemoveRaw);
        }
        DetectBoth(query);
        return;
    }
    if (instanceDefined) {
        RemoveTemporaryName(kRemoveRawExact);
    }
    // A name that does not fit is a device that cannot be opened.
    if (setup::TextLength(name) > kDeviceNameSize - sizeof kDevicePrefix) {
        DetectBoth(query);
        return;
    }
    plat::FormatText(deviceName, sizeof deviceName, "\\Device\\%s", name);
    const bool defined = DefineTemporaryName(deviceName);
    plat::Handle device = OpenTemporaryName();
    if (!plat::Opened(device)) {
        if (defined) {
            RemoveTemporaryName(kRemoveRaw);
        }
        DetectBoth(query);
        return;
    }
    PhyPairResult& result = *query.Result;
    if (!QueryObject(device, kPhyPairObject, &result, sizeof result)) {
        DetectBoth(query);
    } else if (query.Backup.BusType != 0 &&
               (result.BackupPhy == 0 || result.BackupPhy == VELMAR3_PHY_UNDETERMINED)) {
        result.BackupPhy = DetectAdapter(query.Backup);
    }
    plat::CloseHandle(device);
    if (defined) {
        RemoveTemporaryName(kRemoveRaw);
    }
}

// An adapter no driver described: its code from the hardware, its revision from the
// controller itself, its 6-byte value zero.
void DetectUndescribed(const Query& query, bool backup) {
    const Adapter& adapter = backup ? query.Backup : query.Primary;
    PhyPairResult& result = *query.Result;
    const uint32_t phy = DetectAdapter(adapter);
    (backup ? result.BackupPhy : result.PrimaryPhy) = phy;
    // An EISA adapter is read in its slot's own I/O space, whatever base the caller gave.
    const uint32_t ioBase =
        adapter.BusType == bus::kBusTypeEisa ? bus::EisaSlotIoBase(adapter.Slot) : adapter.IoBase;
    bus::SelectBus(adapter.BusType, adapter.Bus);
    if (setup::HwReady != 0) {
        (backup ? result.BackupRevision : result.PrimaryRevision) = hw::AdapterRevision(ioBase);
    }
    setup::ZeroFill(backup ? result.BackupValue : result.PrimaryValue, kValueSize);
}

}  // namespace

extern "C" uint32_t VELMAR3_API Velmar3GetPhyPairs2(const char* device, uint32_t primaryBus,
                                                    uint32_t primaryBusType, uint32_t primarySlot,
                                                    uint32_t primaryIoBase, uint32_t backupBus,
                                                    uint32_t backupBusType, uint32_t backupSlot,
                                                    uint32_t backupIoBase, PhyPairResult* result) {
    // No result block: the query still reports its 1, but asks no driver and probes no
    // adapter, since no answer could be kept.
    if (result == nullptr) {
        return 1;
    }
    const Query query = {{primaryBus, primaryBusType, primarySlot, primaryIoBase},
                         {backupBus, backupBusType, backupSlot, backupIoBase},
                         result};
    const char* name = device != nullptr ? device : "";
    result->PrimaryPhy = VELMAR3_PHY_UNDETERMINED;
    result->BackupPhy = VELMAR3_PHY_UNDETERMINED;

    char deviceName[kDeviceNameSize];
    for (uint32_t instance = 1; instance <= kDriverInstances; ++instance) {
        plat::FormatText(deviceName, sizeof deviceName, "\\Device\\KelVM3%d",
                         static_cast<int>(instance));
        setup::TraceLine("Looking for %s", deviceName);
        const bool defined = DefineTemporaryName(deviceName);
        plat::Handle driver = OpenTemporaryName();
        if (plat::Opened(driver)) {
            setup::TraceLine("** Found a Driver ** [%s]", deviceName);
            DriverPairRecord record;
            setup::ZeroFill(&record, sizeof record);
            if (!QueryObject(driver, kPairConfigurationObject, &record, sizeof record)) {
                AskNamedDevice(query, name, driver, defined, deviceName);
                return 1;
            }
            setup::TraceLine("Got the Config Data [%s]", deviceName);
            TakeEntry(query, 0, record.P, record.PRevision, record.PValue);
            TakeEntry(query, 1, record.B, record.BRevision, record.BValue);
            plat::CloseHandle(driver);
        }
        if (defined) {
            RemoveTemporaryName(kRemoveRaw);
        }
    }

    setup::TraceLine("Done looking for drivers");
    setup::TraceLine("Primary Phy = %d", static_cast<int>(result->PrimaryPhy));
    if (result->PrimaryPhy == VELMAR3_PHY_UNDETERMINED && primaryBusType != 0) {
        setup::TraceLine("Calling HardwareDetectPhy() for the primary");
        DetectUndescribed(query, false);
    }
    setup::TraceLine("Backup Phy = %d", static_cast<int>(result->BackupPhy));
    if (result->BackupPhy == VELMAR3_PHY_UNDETERMINED && backupBusType != 0) {
        setup::TraceLine("Calling HardwareDetectPhy() for the backup");
        DetectUndescribed(query, true);
    }
    return 1;
}
