// Velmar3FindAdapter: every adapter of the family on the PCI buses, as a setup-script list
// of quoted inner lists, one per adapter, in scan order.
#include "bus/pci_config.h"
#include "bus/pci_header.h"
#include "bus/probe_io_base.h"
#include "platform/seam.h"
#include "setup/adapter_table.h"
#include "setup/globals.h"
#include "setup/text.h"
#include "velmar3.h"

namespace {

constexpr char kItemFormat[] =
    "\"{\"\"%d\"\",\"\"%d\"\",\"\"Velmar3P\"\",\"\"%d\"\",\"\"%d\"\",\"\"%d\"\",\"\"%d\"\"}\"";

struct Scan {
    uint32_t Bus;
    uint32_t Device;
    uint32_t Function;
    const uint8_t* Header;
    char* Line;  // trace lines and items share this buffer
    uint32_t LineSize;
    bool ItemWritten;
    bool Full;  // an item did not fit: it and every later one stay out
};

void Trace(const Scan& scan) {
    plat::Trace(scan.Line);
}

// The item goes in only if it, its separator and the closing brace fit the result text.
void AppendItem(Scan& scan) {
    if (scan.Full) {
        return;
    }
    const uint32_t used = setup::TextLength(setup::ResultText);
    const uint32_t needed = (scan.ItemWritten ? 1 : 0) + setup::TextLength(scan.Line) + 1;
    if (needed > setup::kResultTextSize - 1 - used) {
        scan.Full = true;
        return;
    }
    if (scan.ItemWritten) {
        setup::TextAppend(setup::ResultText, setup::kResultTextSize, ",");
    }
    setup::TextAppend(setup::ResultText, setup::kResultTextSize, scan.Line);
    scan.ItemWritten = true;
}

void ReportAdapter(const setup::SupportedAdapter&, void* context) {
    Scan& scan = *static_cast<Scan*>(context);
    plat::FormatText(scan.Line, scan.LineSize,
                     "V: Found TLan Controller on Bus %#x, Device %#x, Function %#x.\n", scan.Bus,
                     scan.Device, scan.Function);
    Trace(scan);
    if ((bus::PciHeaderWord(scan.Header, bus::kPciCommandOffset) & bus::kPciCommandIoEnable) == 0) {
        return;
    }
    const uint32_t slot = bus::PciSlotNumber(scan.Device, scan.Function);
    uint32_t ioBase = 0;
    uint32_t ioLength = 0;
    bool found = false;
    for (uint32_t index = 0; index < bus::kPciBarCount && !found; ++index) {
        found = bus::ProbeIoBase(slot, static_cast<uint8_t>(scan.Bus), static_cast<uint8_t>(index),
                                 &ioBase, &ioLength) == bus::kProbeOk;
    }
    if (!found) {
        return;
    }
    const int interrupt = scan.Header[bus::kPciInterruptLineOffset];
    plat::FormatText(scan.Line, scan.LineSize, "V: IoBase @ %#x for %#x\n", ioBase, ioLength);
    Trace(scan);
    plat::FormatText(scan.Line, scan.LineSize, "V: Configured to use @IRQ %d.\n", interrupt);
    Trace(scan);
    plat::FormatText(scan.Line, scan.LineSize, kItemFormat, static_cast<int>(scan.Bus),
                     static_cast<int>(slot), static_cast<int>(setup::kBusTypePci),
                     static_cast<int>(ioBase), static_cast<int>(ioLength), interrupt);
    AppendItem(scan);
}

}  // namespace

extern "C" uint8_t VELMAR3_API Velmar3FindAdapter(uint32_t, char**, char** result) {
    // The host reads the list through the pointer it passed; with none, FALSE, as a setup
    // procedure that fails, and the result text and the hardware are left alone.
    if (result == nullptr) {
        return 0;
    }
    uint8_t header[256];
    char line[256];
    setup::TextCopy(setup::ResultText, setup::kResultTextSize, "{");
    *result = setup::ResultText;

    Scan scan = {};
    scan.Header = header;
    scan.Line = line;
    scan.LineSize = sizeof line;
    for (scan.Bus = 0; scan.Bus < bus::kPciBusCount; ++scan.Bus) {
        for (scan.Device = 0; scan.Device < bus::kPciDeviceCount; ++scan.Device) {
            for (scan.Function = 0; scan.Function < bus::kPciFunctionCount; ++scan.Function) {
                const uint32_t slot = bus::PciSlotNumber(scan.Device, scan.Function);
                if (bus::PciReadHeader(scan.Bus, slot, header) != bus::kPciOk) {
                    break;
                }
                const uint16_t vendorId = bus::PciHeaderWord(header, bus::kPciVendorIdOffset);
                const uint16_t deviceId = bus::PciHeaderWord(header, bus::kPciDeviceIdOffset);
                if (vendorId == bus::kPciNoFunction) {
                    break;
                }
                plat::FormatText(
                    line, sizeof line,
                    "V: Found %#x:%#x PCI Controller on Bus %#x, Device %#x, Function %#x.\n",
                    vendorId, deviceId, scan.Bus, scan.Device, scan.Function);
                plat::Trace(line);
                setup::ForEachMatchingAdapter(vendorId, deviceId, ReportAdapter, &scan);
            }
        }
    }
    setup::TextAppend(setup::ResultText, setup::kResultTextSize, "}");
    return 1;
}
