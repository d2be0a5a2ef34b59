// velmar3 machine check FILE: whether a machine file loads, and what it holds.
#include "sim/machine_file.h"
#include "tool/commands.h"

namespace tool {

namespace {

std::string Count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* DetectionText(sim::DetectionDevice d) {
    switch (d) {
        case sim::DetectionDevice::Present:
            return "present";
        case sim::DetectionDevice::Missing:
            return "missing";
        case sim::DetectionDevice::Refuses:
            return "refuses";
    }
    return "?";
}

}  // namespace

std::string RunMachineCheck(const std::string& path, bool json) {
    CommonOptions options;
    options.machine = path;
    sim::MachineConfig config = LoadMachine(options);
    size_t adapters = 0;
    for (const sim::PciFunctionConfig& f : config.pci) {
        adapters += f.adapter ? 1 : 0;
    }
    if (json) {
        Json j = {{"check", "ok"},
                  {"pci_functions", config.pci.size()},
                  {"pci_adapters", adapters},
                  {"eisa_adapters", config.eisa.size()},
                  {"devices", config.devices.size()},
                  {"dos_names", config.dosNames.size()},
                  {"detection_device", DetectionText(config.detectionDevice)}};
        return Dump(j) + "\n";
    }
    return "ok: " + path + ": " + Count(config.pci.size(), "PCI function", "PCI functions") + " (" +
           std::to_string(adapters) + " with an adapter" + "), " +
           Count(config.eisa.size(), "EISA adapter", "EISA adapters") + ", " +
           Count(config.devices.size(), "driver device", "driver devices") + ", detection device " +
           DetectionText(config.detectionDevice) + "\n";
}

}  // namespace tool
