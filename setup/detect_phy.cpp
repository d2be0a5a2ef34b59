// Every failure folds into the code 99; only the trace lines tell the causes apart.
#include "setup/detect_phy.h"

#include "bus/pci_config.h"
#include "bus/pci_header.h"
#include "bus/probe_io_base.h"
#include "hw/adapter_info.h"
#include "hw/adapter_init.h"
#include "platform/seam.h"
#include "setup/adapter_table.h"
#include "setup/globals.h"
#include "setup/trace.h"
#include "velmar3.h"

namespace setup {

namespace {

constexpr uint32_t kEisaBoardId = 0x10D15A1E;
constexpr uint32_t kEisaIoLength = 0x10;
constexpr uint32_t kEisaSlotShift = 12;
constexpr int32_t kScanForPhy = -1;
constexpr uint8_t kRevision10 = 0x10;
constexpr uint32_t kIoBaseMask = 0xFFFFFFF0;

uint32_t DeviceOf(uint32_t slot) {
    return slot & 0x1F;
}
uint32_t FunctionOf(uint32_t slot) {
    return (slot & 0xE0) >> 5;
}

void ZeroFill(hw::AdapterInfo& info) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&info);
    for (uint32_t i = 0; i < sizeof info; ++i) {
        bytes[i] = 0;
    }
}

// Fills the block for a PCI adapter and returns true when the hardware is to be asked;
// otherwise the answer is settled: the table's code, or 99.
bool DescribePciAdapter(uint32_t busNumber, uint32_t busType, uint32_t slot, uint32_t callerIoBase,
                        hw::AdapterInfo& info, uint32_t* answer) {
    *answer = VELMAR3_PHY_UNDETERMINED;
    uint8_t header[bus::kPciHeaderLength];
    if (bus::PciReadHeader(busNumber, slot, header) != bus::kPciOk) {
        TraceLine("V: Did not find PCI device on Bus #%d, PriBusType %d, Dev # %d, Funct # %d",
                  static_cast<int>(busNumber), static_cast<int>(busType),
                  static_cast<int>(DeviceOf(slot)), static_cast<int>(FunctionOf(slot)));
        return false;
    }
    const uint16_t vendorId = bus::PciHeaderWord(header, bus::kPciVendorIdOffset);
    const uint16_t deviceId = bus::PciHeaderWord(header, bus::kPciDeviceIdOffset);
    if (vendorId == bus::kPciNoFunction) {
        TraceLine(
            "V: Invalid VendorID for PCI device on Bus #%d, PriBusType %d, Dev # %d, Funct # %d",
            static_cast<int>(busNumber), static_cast<int>(busType),
            static_cast<int>(DeviceOf(slot)), static_cast<int>(FunctionOf(slot)));
        return false;
    }
    const SupportedAdapter* row = FindSupportedAdapter(vendorId, deviceId);
    if (row == nullptr) {
        return false;
    }
    TraceLine("V: Found TLan %#x:%#x Controller on Bus %#x, Device %#x, Function %#x.", vendorId,
              deviceId, busNumber, DeviceOf(slot), FunctionOf(slot));
    if (row->PhyType != kPhyTypeProbe) {
        TraceLine("V: Known Phy Type = %#x.", row->PhyType);
        *answer = row->PhyType;
        return false;
    }
    if ((bus::PciHeaderWord(header, bus::kPciCommandOffset) & bus::kPciCommandIoEnable) == 0) {
        return false;
    }
    uint32_t ioBase = 0;
    uint32_t ioLength = 0;
    bool found = false;
    for (uint32_t index = 0; index < bus::kPciBarCount && !found; ++index) {
        found = bus::ProbeIoBase(slot, static_cast<uint8_t>(busNumber), static_cast<uint8_t>(index),
                                 &ioBase, &ioLength) == bus::kProbeOk;
    }
    if (!found) {
        return false;
    }
    ioBase &= kIoBaseMask;
    TraceLine("V: PCI IoBase @ %#x for %#x", ioBase, ioLength);
    if (callerIoBase != ioBase) {
        TraceLine("V: PCI IoBase Does Not Match!@ %#x != %#x", ioBase, callerIoBase);
    }
    info.BoardId = static_cast<uint32_t>(deviceId) << 16 | vendorId;
    info.BusKind = hw::kBusKindPci;
    info.IoBase = ioBase;
    info.IoLength = ioLength;
    return true;
}

uint32_t Translate(const hw::AdapterInfo& info) {
    switch (info.Phy.PhyKind) {
        case 1:
            return VELMAR3_PHY_KIND1;
        case 2:
            return VELMAR3_PHY_KIND2;
        case 3:
            return info.ChipRevision == kRevision10 ? VELMAR3_PHY_KIND3_REV10 : VELMAR3_PHY_KIND3;
        case 5:
            return info.ChipRevision == kRevision10 ? VELMAR3_PHY_KIND5_REV10 : VELMAR3_PHY_KIND5;
        default:
            return VELMAR3_PHY_UNDETERMINED;
    }
}

}  // namespace

uint32_t HardwareDetectPhy(uint32_t busNumber, uint32_t busType, uint32_t slot, uint32_t ioBase) {
    hw::AdapterInfo info;
    ZeroFill(info);
    if (HwReady == 0) {
        return VELMAR3_PHY_UNDETERMINED;
    }
    CurrentBusNumber = busNumber;
    CurrentBusType = busType;
    if (busType == kBusTypePci) {
        uint32_t answer = VELMAR3_PHY_UNDETERMINED;
        if (!DescribePciAdapter(busNumber, busType, slot, ioBase, info, &answer)) {
            return answer;
        }
    } else {
        // The board's own EISA identifier is checked by the hardware layer.
        info.BoardId = kEisaBoardId;
        info.BusKind = hw::kBusKindEisa;
        info.IoBase = slot << kEisaSlotShift;
        info.IoLength = kEisaIoLength;
    }
    if (hw::AdapterInit(&info, kScanForPhy) != hw::kOk) {
        return VELMAR3_PHY_UNDETERMINED;
    }
    return Translate(info);
}

}  // namespace setup
