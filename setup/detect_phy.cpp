// Every failure folds into the code 99; only the trace lines tell the causes apart.
#include "setup/detect_phy.h"

#include "bus/eisa.h"
#include "bus/pci_config.h"
#include "bus/pci_header.h"
#include "bus/pci_walk.h"
#include "bus/port_io.h"
#include "bus/probe_io_base.h"
#include "hw/adapter_info.h"
#include "hw/adapter_init.h"
#include "hw/phy.h"
#include "setup/adapter_table.h"
#include "setup/globals.h"
#include "setup/text.h"
#include "setup/trace.h"
#include "velmar3.h"

namespace setup {

namespace {

constexpr uint32_t kEisaIoLength = 0x10;
constexpr int32_t kScanForPhy = -1;

// Fills the block for a PCI adapter and returns true when the hardware is to be asked;
// otherwise the answer is settled: the table's code, or 99.
bool DescribePciAdapter(uint32_t busNumber, uint32_t busType, uint32_t slot, uint32_t callerIoBase,
                        hw::AdapterInfo& info, uint32_t* answer) {
    *answer = VELMAR3_PHY_UNDETERMINED;
    uint8_t header[bus::kPciHeaderLength];
    if (bus::PciReadHeader(busNumber, slot, header) != bus::kPciOk) {
        TraceLine("V: Did not find PCI device on Bus #%d, PriBusType %d, Dev # %d, Funct # %d",
                  static_cast<int>(busNumber), static_cast<int>(busType),
                  static_cast<int>(bus::PciSlotDevice(slot)),
                  static_cast<int>(bus::PciSlotFunction(slot)));
        return false;
    }
    const uint16_t vendorId = bus::PciHeaderWord(header, bus::kPciVendorIdOffset);
    const uint16_t deviceId = bus::PciHeaderWord(header, bus::kPciDeviceIdOffset);
    if (vendorId == bus::kPciNoFunction) {
        TraceLine(
            "V: Invalid VendorID for PCI device on Bus #%d, PriBusType %d, Dev # %d, Funct # %d",
            static_cast<int>(busNumber), static_cast<int>(busType),
            static_cast<int>(bus::PciSlotDevice(slot)),
            static_cast<int>(bus::PciSlotFunction(slot)));
        return false;
    }
    const SupportedAdapter* row = FindSupportedAdapter(vendorId, deviceId);
    if (row == nullptr) {
        return false;
    }
    TraceLine("V: Found TLan %#x:%#x Controller on Bus %#x, Device %#x, Function %#x.", vendorId,
              deviceId, busNumber, bus::PciSlotDevice(slot), bus::PciSlotFunction(slot));
    if (row->PhyType != kPhyTypeProbe) {
        TraceLine("V: Known Phy Type = %#x.", row->PhyType);
        *answer = row->PhyType;
        return false;
    }
    uint32_t ioBase = 0;
    uint32_t ioLength = 0;
    if (!bus::PciFindIoRange(busNumber, slot, header, &ioBase, &ioLength)) {
        return false;
    }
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
    const bool revision10 = info.ChipRevision == hw::kRevision10;
    switch (info.Phy.PhyKind) {
        case hw::kPhyKind10Mbps:
            return VELMAR3_PHY_KIND1;
        case hw::kPhyKind100Mbps:
            return VELMAR3_PHY_KIND2;
        case hw::kPhyKindNational:
            return revision10 ? VELMAR3_PHY_KIND3_REV10 : VELMAR3_PHY_KIND3;
        case hw::kPhyKindNationalAt2:
            return revision10 ? VELMAR3_PHY_KIND5_REV10 : VELMAR3_PHY_KIND5;
        default:
            return VELMAR3_PHY_UNDETERMINED;
    }
}

}  // namespace

uint32_t HardwareDetectPhy(uint32_t busNumber, uint32_t busType, uint32_t slot, uint32_t ioBase) {
    hw::AdapterInfo info;
    ZeroFill(&info, sizeof info);
    if (HwReady == 0) {
        return VELMAR3_PHY_UNDETERMINED;
    }
    bus::SelectBus(busType, busNumber);
    if (busType == bus::kBusTypePci) {
        uint32_t answer = VELMAR3_PHY_UNDETERMINED;
        if (!DescribePciAdapter(busNumber, busType, slot, ioBase, info, &answer)) {
            return answer;
        }
    } else {
        // Nothing reads the board's own EISA identifier: every EISA adapter is described
        // as the family's first EISA board, which the hardware layer then accepts.
        info.BoardId = hw::kEisaBoardId;
        info.BusKind = hw::kBusKindEisa;
        info.IoBase = bus::EisaSlotIoBase(slot);
        info.IoLength = kEisaIoLength;
    }
    if (hw::AdapterInit(&info, kScanForPhy) != hw::kOk) {
        return VELMAR3_PHY_UNDETERMINED;
    }
    return Translate(info);
}

}  // namespace setup
