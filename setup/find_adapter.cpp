// Velmar3FindAdapter: every adapter of the family on the PCI buses, as a setup-script list
// of quoted inner lists, one per adapter, in scan order.
#include "bus/pci_header.h"
#include "bus/pci_walk.h"
#include "bus/port_io.h"
#include "bus/probe_io_base.h"
#include "platform/seam.h"
#include "setup/adapter_table.h"
#include "setup/globals.h"
#include "setup/text.h"
#include "velmar3.h"

namespace {

// The trace texts are the system's own, byte for byte: their trailing newlines, which the
// lines of the other procedures lack, are no slip, and the scenarios expect them.
constexpr const char* kFoundFunction =
    "V: Found %#x:%#x PCI Controller on Bus %#x, Device %#x, Function %#x.\n";
constexpr const char* kFoundAdapter =
    "V: Found TLan Controller on Bus %#x, Device %#x, Function %#x.\n";
constexpr const char* kIoRange = "V: IoBase @ %#x for %#x\n";
constexpr const char* kInterrupt = "V: Configured to use @IRQ %d.\n";
constexpr const char* kItemFormat =
    "\"{\"\"%d\"\",\"\"%d\"\",\"\"Velmar3P\"\",\"\"%d\"\",\"\"%d\"\",\"\"%d\"\",\"\"%d\"\"}\"";

struct Scan {
    const bus::PciFunction* Current;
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
    const bus::PciFunction& function = *scan.Current;
    plat::FormatText(scan.Line, scan.LineSize, kFoundAdapter, function.Bus, function.Device,
                     function.Function);
    Trace(scan);
    uint32_t ioBase = 0;
    uint32_t ioLength = 0;
    if (!bus::PciFindIoRange(function.Bus, function.Slot, function.Header, &ioBase, &ioLength)) {
        return;
    }
    const int interrupt = function.Header[bus::kPciInterruptLineOffset];
    plat::FormatText(scan.Line, scan.LineSize, kIoRange, ioBase, ioLength);
    Trace(scan);
    plat::FormatText(scan.Line, scan.LineSize, kInterrupt, interrupt);
    Trace(scan);
    plat::FormatText(scan.Line, scan.LineSize, kItemFormat, static_cast<int>(function.Bus),
                     static_cast<int>(function.Slot), static_cast<int>(bus::kBusTypePci),
                     static_cast<int>(ioBase), static_cast<int>(ioLength), interrupt);
    AppendItem(scan);
}

void ScanFunction(const bus::PciFunction& function, void* context) {
    Scan& scan = *static_cast<Scan*>(context);
    plat::FormatText(scan.Line, scan.LineSize, kFoundFunction, function.VendorId, function.DeviceId,
                     function.Bus, function.Device, function.Function);
    Trace(scan);
    scan.Current = &function;
    setup::ForEachMatchingAdapter(function.VendorId, function.DeviceId, ReportAdapter, &scan);
}

}  // namespace

extern "C" uint8_t VELMAR3_API Velmar3FindAdapter(uint32_t, char**, char** result) {
    // The host reads the list through the pointer it passed; with none, FALSE, as a setup
    // procedure that fails, and the result text and the hardware are left alone.
    if (result == nullptr) {
        return 0;
    }
    char line[256];
    setup::TextCopy(setup::ResultText, setup::kResultTextSize, "{");
    *result = setup::ResultText;

    Scan scan = {};
    scan.Line = line;
    scan.LineSize = sizeof line;
    bus::PciForEachFunction(ScanFunction, &scan);
    setup::TextAppend(setup::ResultText, setup::kResultTextSize, "}");
    return 1;
}
