#include "tool/pci_names.h"

#include <cstdio>

#include "tool/models.h"

namespace tool {

namespace {

struct Named {
    uint16_t code;
    const char* name;
};

// Base classes and subclasses (PCI Code and ID Assignment 1.11, appendix D), named as
// pci.ids names them, so that lspci and this command agree on them.
constexpr Named kBaseClasses[] = {
    {0x00, "Unclassified device"},
    {0x01, "Mass storage controller"},
    {0x02, "Network controller"},
    {0x03, "Display controller"},
    {0x04, "Multimedia controller"},
    {0x05, "Memory controller"},
    {0x06, "Bridge"},
    {0x07, "Communication controller"},
    {0x08, "Generic system peripheral"},
    {0x09, "Input device controller"},
    {0x0A, "Docking station"},
    {0x0B, "Processor"},
    {0x0C, "Serial bus controller"},
    {0x0D, "Wireless controller"},
    {0x0E, "Intelligent controller"},
    {0x0F, "Satellite communications controller"},
    {0x10, "Encryption controller"},
    {0x11, "Signal processing controller"},
    {0x12, "Processing accelerators"},
    {0x13, "Non-Essential Instrumentation"},
    {0x40, "Coprocessor"},
    {0xFF, "Unassigned class"},
};

constexpr Named kSubclasses[] = {
    {0x0000, "Non-VGA unclassified device"},
    {0x0001, "VGA compatible unclassified device"},
    {0x0100, "SCSI storage controller"},
    {0x0101, "IDE interface"},
    {0x0102, "Floppy disk controller"},
    {0x0104, "RAID bus controller"},
    {0x0105, "ATA controller"},
    {0x0106, "SATA controller"},
    {0x0107, "Serial Attached SCSI controller"},
    {0x0108, "Non-Volatile memory controller"},
    {0x0180, "Mass storage controller"},
    {0x0200, "Ethernet controller"},
    {0x0201, "Token ring network controller"},
    {0x0202, "FDDI network controller"},
    {0x0203, "ATM network controller"},
    {0x0204, "ISDN controller"},
    {0x0207, "Infiniband controller"},
    {0x0280, "Network controller"},
    {0x0300, "VGA compatible controller"},
    {0x0301, "XGA compatible controller"},
    {0x0302, "3D controller"},
    {0x0380, "Display controller"},
    {0x0400, "Multimedia video controller"},
    {0x0401, "Multimedia audio controller"},
    {0x0403, "Audio device"},
    {0x0480, "Multimedia controller"},
    {0x0500, "RAM memory"},
    {0x0501, "FLASH memory"},
    {0x0580, "Memory controller"},
    {0x0600, "Host bridge"},
    {0x0601, "ISA bridge"},
    {0x0602, "EISA bridge"},
    {0x0603, "MicroChannel bridge"},
    {0x0604, "PCI bridge"},
    {0x0605, "PCMCIA bridge"},
    {0x0606, "NuBus bridge"},
    {0x0607, "CardBus bridge"},
    {0x0608, "RACEway bridge"},
    {0x0609, "Semi-transparent PCI-to-PCI bridge"},
    {0x060A, "InfiniBand to PCI host bridge"},
    {0x0680, "Bridge"},
    {0x0700, "Serial controller"},
    {0x0701, "Parallel controller"},
    {0x0702, "Multiport serial controller"},
    {0x0703, "Modem"},
    {0x0780, "Communication controller"},
    {0x0800, "PIC"},
    {0x0801, "DMA controller"},
    {0x0802, "Timer"},
    {0x0803, "RTC"},
    {0x0804, "PCI Hot-plug controller"},
    {0x0805, "SD Host controller"},
    {0x0806, "IOMMU"},
    {0x0880, "System peripheral"},
    {0x0900, "Keyboard controller"},
    {0x0902, "Mouse controller"},
    {0x0980, "Input device controller"},
    {0x0C00, "FireWire (IEEE 1394)"},
    {0x0C03, "USB controller"},
    {0x0C04, "Fibre Channel"},
    {0x0C05, "SMBus"},
    {0x0C80, "Serial bus controller"},
    {0x0D00, "IRDA controller"},
    {0x0D11, "Bluetooth"},
    {0x0D80, "Wireless controller"},
    {0x1080, "Encryption controller"},
    {0x1180, "Signal processing controller"},
    {0x1200, "Processing accelerators"},
};

// PCI-to-PCI Bridge Arch. 1.1, 3.2.5.6: a bridge's programming interface.
constexpr struct {
    uint16_t classCode;
    uint8_t progIf;
    const char* name;
} kProgIfs[] = {
    {0x0604, 0x00, "Normal decode"},
    {0x0604, 0x01, "Subtractive decode"},
};

// PCI Code and ID Assignment 1.11, chapter 2: capability IDs.
constexpr Named kCapabilities[] = {
    {0x01, "Power Management"},
    {0x02, "AGP"},
    {0x03, "Vital Product Data"},
    {0x04, "Slot Identification"},
    {0x05, "MSI"},
    {0x06, "CompactPCI hot-swap"},
    {0x07, "PCI-X"},
    {0x08, "HyperTransport"},
    {0x09, "Vendor Specific Information"},
    {0x0A, "Debug port"},
    {0x0B, "CompactPCI central resource control"},
    {0x0C, "Hot-plug capable"},
    {0x0D, "Bridge subsystem vendor ID"},
    {0x0E, "AGP 3.0"},
    {0x0F, "Secure device"},
    {0x10, "Express"},
    {0x11, "MSI-X"},
    {0x12, "SATA HBA"},
    {0x13, "PCI Advanced Features"},
    {0x14, "Enhanced Allocation"},
    {0x15, "Flattening Portal Bridge"},
};

template <size_t N>
const char* Find(const Named (&table)[N], uint16_t code) {
    for (const Named& n : table) {
        if (n.code == code) {
            return n.name;
        }
    }
    return nullptr;
}

std::string Format(const char* format, unsigned a, unsigned b = 0) {
    char text[32];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

Naming NamingOf(int numericCount) {
    return numericCount <= 0 ? Naming::Names : numericCount == 1 ? Naming::Numbers : Naming::Both;
}

std::string ClassText(uint16_t classCode, Naming naming) {
    if (naming == Naming::Numbers) {
        return Format("%04x", classCode);
    }
    if (const char* sub = Find(kSubclasses, classCode)) {
        return naming == Naming::Both ? std::string(sub) + Format(" [%04x]", classCode) : sub;
    }
    if (const char* base = Find(kBaseClasses, classCode >> 8)) {
        return std::string(base) + Format(" [%04x]", classCode);
    }
    return Format(naming == Naming::Both ? "Class [%04x]" : "Class %04x", classCode);
}

std::string DeviceText(uint16_t vendor, uint16_t device, Naming naming) {
    if (naming == Naming::Numbers) {
        return Format("%04x:%04x", vendor, device);
    }
    std::string model = ModelName(vendor, device);
    if (model.empty()) {
        return Format(naming == Naming::Both ? "Device [%04x:%04x]" : "Device %04x:%04x", vendor,
                      device);
    }
    return naming == Naming::Both ? model + Format(" [%04x:%04x]", vendor, device) : model;
}

std::string ProgIfName(uint16_t classCode, uint8_t progIf) {
    for (const auto& p : kProgIfs) {
        if (p.classCode == classCode && p.progIf == progIf) {
            return p.name;
        }
    }
    return "";
}

std::string CapabilityName(uint8_t id) {
    const char* name = Find(kCapabilities, id);
    return name == nullptr ? "" : name;
}

}  // namespace tool
