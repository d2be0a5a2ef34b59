/*
 * velmar3.h - public interface of the Velmar-3 network-adapter detection library.
 *
 * Setup scripts call the two setup procedures by name; configuration tools call the
 * typed exports directly.  Every export is __stdcall on Windows and exported under its
 * plain name at a fixed ordinal.
 */
#ifndef VELMAR3_H
#define VELMAR3_H

#include <stdint.h>

#ifdef _WIN32
#define VELMAR3_API __stdcall
#else
#define VELMAR3_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Interface types of the operating system, as the exports take them. */
#define VELMAR3_BUS_NONE 0u
#define VELMAR3_BUS_EISA 2u
#define VELMAR3_BUS_PCI 5u

/* PHY type codes. 6, 7 and 8 come only from the supported adapter table. */
#define VELMAR3_PHY_KIND1 1u          /* hardware: PHY kind 1 */
#define VELMAR3_PHY_KIND2 2u          /* hardware: PHY kind 2 */
#define VELMAR3_PHY_KIND3_REV10 3u    /* hardware: PHY kind 3 on a revision 0x10 controller */
#define VELMAR3_PHY_KIND3 4u          /* hardware: PHY kind 3 on any other controller */
#define VELMAR3_PHY_MODEL_C220 6u     /* table: model 0xC220 */
#define VELMAR3_PHY_MODEL_C210 7u     /* table: models 0xC210 and 0xC240 */
#define VELMAR3_PHY_MODEL_C250 8u     /* table: model 0xC250 */
#define VELMAR3_PHY_KIND5_REV10 9u    /* hardware: PHY kind 5 on a revision 0x10 controller */
#define VELMAR3_PHY_KIND5 10u         /* hardware: PHY kind 5 on any other controller */
#define VELMAR3_PHY_UNDETERMINED 99u

/* One record of the PCI card listing. */
typedef struct PciCardRecord {
    uint32_t Bus;
    uint32_t Slot;       /* device in bits 0-4, function in bits 5-7 */
    uint32_t IoBase;
    uint32_t IoLength;
    uint32_t Interrupt;
    uint32_t Id;         /* vendor ID << 16 | device ID */
    uint32_t BridgeBus;  /* 0xFFFFFFFF when no bridge is named */
    uint32_t BridgeSlot; /* 0xFFFFFFFF when no bridge is named */
} PciCardRecord;

/* Answer block of the adapter-pair query; also a driver's answer to object 0xFF020303. */
#pragma pack(push, 1)
typedef struct PhyPairResult {
    uint32_t PrimaryPhy;
    uint32_t BackupPhy;
    uint32_t PrimaryRevision;
    uint32_t BackupRevision;
    uint8_t PrimaryValue[6];
    uint8_t BackupValue[6];
} PhyPairResult;

/* One adapter as a running driver instance describes it. */
typedef struct DriverPairEntry {
    uint32_t BusType; /* 5 PCI, 2 EISA, anything else: no adapter */
    uint32_t Bus;
    uint32_t PciSlot;
    uint32_t EisaSlot;
    uint32_t Carried1;
    uint32_t IoBase;
    uint8_t Carried2[8];
    uint32_t Phy;
} DriverPairEntry;

/* A driver instance's answer to object 0xFF020312. */
typedef struct DriverPairRecord {
    DriverPairEntry P;
    DriverPairEntry B;
    uint32_t PRevision;
    uint32_t BRevision;
    uint8_t PValue[6];
    uint8_t BValue[6];
} DriverPairRecord;
#pragma pack(pop)

#if defined(__cplusplus)
static_assert(sizeof(PciCardRecord) == 32, "PciCardRecord is 32 bytes");
static_assert(sizeof(PhyPairResult) == 28, "PhyPairResult is 28 bytes");
static_assert(sizeof(DriverPairEntry) == 36, "DriverPairEntry is 36 bytes");
static_assert(sizeof(DriverPairRecord) == 92, "DriverPairRecord is 92 bytes");
#else
typedef char Velmar3PciCardRecordSize[sizeof(PciCardRecord) == 32 ? 1 : -1];
typedef char Velmar3PhyPairResultSize[sizeof(PhyPairResult) == 28 ? 1 : -1];
typedef char Velmar3DriverPairEntrySize[sizeof(DriverPairEntry) == 36 ? 1 : -1];
typedef char Velmar3DriverPairRecordSize[sizeof(DriverPairRecord) == 92 ? 1 : -1];
#endif

/* Setup procedures: argument count, argument strings, address of the result-text pointer.
 * The result is a one-byte boolean. */
uint8_t VELMAR3_API Velmar3FindAdapter(uint32_t argc, char** argv, char** result);
uint8_t VELMAR3_API Velmar3GetPhy(uint32_t argc, char** argv, char** result);

/* Typed exports. */
uint32_t VELMAR3_API Velmar3GetPhyPairs2(const char* device, uint32_t primaryBus,
                                         uint32_t primaryBusType, uint32_t primarySlot,
                                         uint32_t primaryIoBase, uint32_t backupBus,
                                         uint32_t backupBusType, uint32_t backupSlot,
                                         uint32_t backupIoBase, PhyPairResult* result);
void VELMAR3_API Velmar3FindPciCards(uint32_t* count, PciCardRecord* records);

typedef uint8_t(VELMAR3_API* Velmar3SetupProcedure)(uint32_t, char**, char**);
typedef uint32_t(VELMAR3_API* Velmar3GetPhyPairs2Fn)(const char*, uint32_t, uint32_t, uint32_t,
                                                     uint32_t, uint32_t, uint32_t, uint32_t,
                                                     uint32_t, PhyPairResult*);
typedef void(VELMAR3_API* Velmar3FindPciCardsFn)(uint32_t*, PciCardRecord*);

#ifdef __cplusplus
}
#endif

#endif /* VELMAR3_H */
