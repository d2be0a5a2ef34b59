#include "tool/pci_listing.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "bus/pci_registers.h"

namespace tool {

namespace {

using namespace bus;

// A CardBus bridge's subsystem IDs (its header, type 2, lies beyond the predefined 64 bytes).
constexpr unsigned kCardBusSubsystemVendor = 0x40, kCardBusSubsystem = 0x42;
constexpr uint8_t kCapabilitySsvid = 0x0D;  // PCI-to-PCI Bridge Arch. 1.2, 3.2.5.17

std::string Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Print(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

struct Header {
    const PciFunctionView& f;
    uint8_t Byte(unsigned at) const { return f.bytes[at & 0xFF]; }
    uint16_t Word(unsigned at) const { return static_cast<uint16_t>(Byte(at) | Byte(at + 1) << 8); }
    uint32_t Long(unsigned at) const {
        return Word(at) | static_cast<uint32_t>(Word(at + 2)) << 16;
    }
};

char Flag(unsigned value, unsigned bit) {
    return value & bit ? '+' : '-';
}

const char* Devsel(uint16_t status) {
    static const char* const kSpeeds[] = {"fast", "medium", "slow", "??"};
    return kSpeeds[(status >> 9) & 3];
}

// " [size=512K]", as lspci abbreviates a length that whole kibibytes make up.
std::string SizeText(uint64_t size) {
    static const char* const kSuffixes[] = {"", "K", "M", "G", "T"};
    if (size == 0) {
        return "";
    }
    unsigned i = 0;
    for (; i + 1 < sizeof kSuffixes / sizeof *kSuffixes && size % 1024 == 0; ++i) {
        size /= 1024;
    }
    return Print(" [size=%u%s]", static_cast<unsigned>(size), kSuffixes[i]);
}

// The address each register holds, as lspci's dump reader takes it: a 64-bit memory
// register's two halves joined in the lower one, the upper one left without an address.
std::array<uint64_t, 6> BarAddresses(const Header& h, unsigned count) {
    std::array<uint64_t, 6> out{};
    for (unsigned i = 0; i < count; ++i) {
        uint32_t x = h.Long(kPciBar0Offset + 4 * i);
        if (x == 0 || x == 0xFFFFFFFF) {
            continue;
        }
        if ((x & kPciBarIoSpace) || (x & 6) != 4) {
            out[i] = x;
        } else if (i + 1 < count) {
            out[i] = x | uint64_t{h.Long(kPciBar0Offset + 4 * (i + 1))} << 32;
            ++i;
        }
    }
    return out;
}

std::string Bases(const Header& h, unsigned count, int verbose) {
    std::string out;
    const uint16_t command = h.Word(kPciCommandOffset);
    std::array<uint64_t, 6> addresses = BarAddresses(h, count);
    for (unsigned i = 0; i < count; ++i) {
        uint64_t position = addresses[i];
        uint64_t length = h.f.sizes[i];
        uint32_t flags = h.Long(kPciBar0Offset + 4 * i);
        flags = flags == 0xFFFFFFFF ? 0 : flags;
        if (position == 0 && flags == 0 && length == 0) {
            continue;
        }
        out += verbose > 1 ? Print("\tRegion %u: ", i) : "\t";
        if (flags & kPciBarIoSpace) {
            uint64_t a = position & ~uint64_t{kPciBarIoFlags};
            out += "I/O ports at ";
            out += a || (command & kPciCommandIoEnable) ? Print("%04" PRIx64, a) : "<unassigned>";
            out += command & kPciCommandIoEnable ? "" : " [disabled]";
        } else {
            unsigned type = flags & 6;
            uint64_t a = position & ~uint64_t{kPciBarMemoryFlags};
            out += "Memory at ";
            out += a ? Print("%08" PRIx64, a) : "<unassigned>";
            out += Print(" (%s, %sprefetchable)",
                         type == 0   ? "32-bit"
                         : type == 4 ? "64-bit"
                         : type == 2 ? "low-1M"
                                     : "type 3",
                         flags & 8 ? "" : "non-");
            out += command & kPciCommandMemoryEnable ? "" : " [disabled]";
        }
        out += SizeText(length) + "\n";
    }
    return out;
}

std::string Rom(const Header& h, unsigned reg) {
    constexpr uint32_t kAddress = ~0x7FFu;
    const uint32_t flags = h.Long(reg);
    const uint32_t rom = flags == 0xFFFFFFFF ? 0 : flags;
    if (rom == 0 && flags == 0) {
        return "";
    }
    std::string out = "\tExpansion ROM at ";
    out += rom & kAddress     ? Print("%08x", rom & kAddress)
           : flags & kAddress ? "<ignored>"
                              : "<unassigned>";
    if (!(flags & 1)) {
        out += " [disabled]";
    } else if (!(h.Word(kPciCommandOffset) & kPciCommandMemoryEnable)) {
        out += " [disabled by cmd]";
    }
    return out + "\n";
}

// The capability list, as a loop or a broken link ends it (PCI 3.0 6.7).
template <typename Visit>
void ForEachCapability(const Header& h, Visit visit) {
    if (!(h.Word(kPciStatusOffset) & kPciStatusCapabilities)) {
        return;
    }
    std::array<bool, 256> seen{};
    for (unsigned at = h.Byte(kPciCapabilityListOffset) & ~3u; at != 0; at = h.Byte(at + 1) & ~3u) {
        if (seen[at]) {
            visit(at, -1);
            return;
        }
        seen[at] = true;
        if (h.Byte(at) == 0xFF) {
            visit(at, 0xFF);
            return;
        }
        visit(at, h.Byte(at));
    }
}

std::string Capabilities(const Header& h) {
    std::string out;
    ForEachCapability(h, [&](unsigned at, int id) {
        out += Print("\tCapabilities: [%02x] ", at);
        std::string name = id < 0 ? "" : CapabilityName(static_cast<uint8_t>(id));
        if (id < 0) {
            out += "<chain looped>\n";
        } else if (id == 0xFF) {
            out += "<chain broken>\n";
        } else if (!name.empty()) {
            out += name + " <?>\n";
        } else {
            out += Print("Capability ID %#02x [%04x]\n", id, h.Word(at + 2));
        }
    });
    return out;
}

// The subsystem IDs where each header type keeps them: a bridge in a capability.
std::pair<uint16_t, uint16_t> Subsystem(const Header& h) {
    switch (HeaderType(h.f)) {
        case kPciLayoutGeneral:
            return {h.Word(kPciSubsystemVendorIdOffset), h.Word(kPciSubsystemIdOffset)};
        case kPciLayoutBridge: {
            std::pair<uint16_t, uint16_t> ids{0, 0};
            bool found = false;
            ForEachCapability(h, [&](unsigned at, int id) {
                if (id == kCapabilitySsvid && !found) {
                    ids = {h.Word(at + 4), h.Word(at + 6)};
                    found = true;
                }
            });
            return ids;
        }
        case kPciLayoutCardBus:
            return {h.Word(kCardBusSubsystemVendor), h.Word(kCardBusSubsystem)};
        default:
            return {0, 0};
    }
}

std::string Range(const char* prefix, uint64_t base, uint64_t limit, unsigned bits) {
    std::string out = std::string(prefix) + ":";
    if (base <= limit) {
        int width = static_cast<int>((bits + 3) / 4);
        out += Print(" %0*" PRIx64 "-%0*" PRIx64, width, base, width, limit) +
               SizeText(limit - base + 1);
    } else {
        out += " [disabled]";
    }
    return out + Print(" [%u-bit]\n", bits);
}

std::string BridgeRegisters(const Header& h, int verbose) {
    std::string out = Bases(h, kPciBridgeBarCount, verbose);
    out += Print("\tBus: primary=%02x, secondary=%02x, subordinate=%02x, sec-latency=%u\n",
                 h.Byte(kPciPrimaryBusOffset), h.Byte(kPciSecondaryBusOffset),
                 h.Byte(kPciSubordinateBusOffset), h.Byte(kPciSecondaryLatencyOffset));
    IoWindow io = BridgeIoWindow(h.f);
    if (!io.valid) {
        out += Print("\t!!! Unknown I/O range types %x/%x\n", h.Byte(kPciIoBaseOffset),
                     h.Byte(kPciIoLimitOffset));
    } else {
        out += Range("\tI/O behind bridge", io.first, io.last, io.bits);
    }
    uint16_t memBase = h.Word(kPciMemoryBaseOffset), memLimit = h.Word(kPciMemoryLimitOffset);
    if ((memBase & 0xF) != (memLimit & 0xF) || (memBase & 0xF) != 0) {
        out += Print("\t!!! Unknown memory range types %x/%x\n", memBase, memLimit);
    } else {
        out += Range("\tMemory behind bridge", uint64_t{memBase & 0xFFF0u} << 16,
                     (uint64_t{memLimit & 0xFFF0u} << 16) + 0xFFFFF, 32);
    }
    uint16_t prefBase = h.Word(kPciPrefetchableBaseOffset),
             prefLimit = h.Word(kPciPrefetchableLimitOffset);
    unsigned prefType = prefBase & 0xF;
    if (prefType != (prefLimit & 0xFu) || (prefType != 0 && prefType != 1)) {
        out += Print("\t!!! Unknown prefetchable memory range types %x/%x\n", prefBase, prefLimit);
    } else {
        uint64_t base = uint64_t{prefBase & 0xFFF0u} << 16;
        uint64_t limit = uint64_t{prefLimit & 0xFFF0u} << 16;
        if (prefType == 1) {
            base |= uint64_t{h.Long(kPciPrefetchableBaseUpperOffset)} << 32;
            limit |= uint64_t{h.Long(kPciPrefetchableLimitUpperOffset)} << 32;
        }
        out += Range("\tPrefetchable memory behind bridge", base, limit + 0xFFFFF,
                     prefType == 1 ? 64 : 32);
    }
    if (verbose > 1) {
        uint16_t s = h.Word(kPciSecondaryStatusOffset);
        out += Print(
            "\tSecondary status: 66MHz%c FastB2B%c ParErr%c DEVSEL=%s >TAbort%c <TAbort%c "
            "<MAbort%c <SERR%c <PERR%c\n",
            Flag(s, 0x20), Flag(s, 0x80), Flag(s, 0x100), Devsel(s), Flag(s, 0x800),
            Flag(s, 0x1000), Flag(s, 0x2000), Flag(s, 0x4000), Flag(s, 0x8000));
    }
    out += Rom(h, kPciBridgeRomOffset);
    if (verbose > 1) {
        uint16_t c = h.Word(kPciBridgeControlOffset);
        out += Print(
            "\tBridgeCtl: Parity%c SERR%c NoISA%c VGA%c VGA16%c MAbort%c >Reset%c FastB2B%c\n"
            "\t\tPriDiscTmr%c SecDiscTmr%c DiscTmrStat%c DiscTmrSERREn%c\n",
            Flag(c, 0x1), Flag(c, 0x2), Flag(c, 0x4), Flag(c, 0x8), Flag(c, 0x10), Flag(c, 0x20),
            Flag(c, 0x40), Flag(c, 0x80), Flag(c, 0x100), Flag(c, 0x200), Flag(c, 0x400),
            Flag(c, 0x800));
    }
    return out + Capabilities(h);
}

std::string Terse(const Header& h, const ListingOptions& o) {
    const PciFunctionView& f = h.f;
    std::string out = SlotText(f, o.domain) + " " + ClassText(ClassCode(f), o.naming) + ": " +
                      DeviceText(h.Word(kPciVendorIdOffset), h.Word(kPciDeviceIdOffset), o.naming);
    if (uint8_t revision = h.Byte(kPciRevisionOffset)) {
        out += Print(" (rev %02x)", revision);
    }
    if (o.verbose > 0) {
        uint8_t progIf = h.Byte(kPciProgIfOffset);
        std::string name = ProgIfName(ClassCode(f), progIf);
        if (progIf != 0 || !name.empty()) {
            out += Print(" (prog-if %02x", progIf) + (name.empty() ? "" : " [" + name + "]") + ")";
        }
    }
    out += "\n";
    if (o.verbose > 0 || o.kernel) {
        auto [vendor, device] = Subsystem(h);
        if (vendor != 0 && vendor != 0xFFFF) {
            out += "\tSubsystem: " + DeviceText(vendor, device, o.naming) + "\n";
        }
    }
    return out;
}

std::string Verbose(const Header& h, const ListingOptions& o) {
    const uint8_t type = HeaderType(h.f);
    const uint16_t cls = ClassCode(h.f);
    std::string out = Terse(h, o);
    uint8_t bist = h.Byte(kPciBistOffset), minGnt = 0, maxLat = 0;
    bool known = true;
    if (type == kPciLayoutGeneral) {
        if (cls == kPciClassPciBridge) {
            out += Print("\t!!! Invalid class %04x for header type %02x\n", cls, type);
        }
        minGnt = h.Byte(kPciMinGrantOffset);
        maxLat = h.Byte(kPciMaxLatencyOffset);
    } else if (type == kPciLayoutBridge || type == kPciLayoutCardBus) {
        if ((cls >> 8) != kPciBaseClassBridge) {
            out += Print("\t!!! Invalid class %04x for header type %02x\n", cls, type);
        }
    } else {
        out += Print("\t!!! Unknown header type %02x\n", type);
        bist = 0;
        known = false;
    }
    const uint16_t command = h.Word(kPciCommandOffset), status = h.Word(kPciStatusOffset);
    const uint8_t irq = h.Byte(kPciInterruptLineOffset);
    if (known && o.verbose > 1) {
        out += Print(
            "\tControl: I/O%c Mem%c BusMaster%c SpecCycle%c MemWINV%c VGASnoop%c ParErr%c "
            "Stepping%c SERR%c FastB2B%c DisINTx%c\n",
            Flag(command, 0x1), Flag(command, 0x2), Flag(command, 0x4), Flag(command, 0x8),
            Flag(command, 0x10), Flag(command, 0x20), Flag(command, 0x40), Flag(command, 0x80),
            Flag(command, 0x100), Flag(command, 0x200), Flag(command, 0x400));
        out += Print(
            "\tStatus: Cap%c 66MHz%c UDF%c FastB2B%c ParErr%c DEVSEL=%s >TAbort%c <TAbort%c "
            "<MAbort%c >SERR%c <PERR%c INTx%c\n",
            Flag(status, 0x10), Flag(status, 0x20), Flag(status, 0x40), Flag(status, 0x80),
            Flag(status, 0x100), Devsel(status), Flag(status, 0x800), Flag(status, 0x1000),
            Flag(status, 0x2000), Flag(status, 0x4000), Flag(status, 0x8000), Flag(status, 0x8));
        if (command & kPciCommandBusMaster) {
            out += Print("\tLatency: %u", h.Byte(kPciLatencyTimerOffset));
            if (minGnt || maxLat) {
                out += " (";
                out += minGnt ? Print("%uns min", minGnt * 250u) : "";
                out += minGnt && maxLat ? ", " : "";
                out += maxLat ? Print("%uns max", maxLat * 250u) : "";
                out += ")";
            }
            if (uint8_t line = h.Byte(kPciCacheLineSizeOffset)) {
                out += Print(", Cache Line Size: %u bytes", line * 4u);
            }
            out += "\n";
        }
    }
    if (o.verbose > 1) {
        uint8_t pin = known ? h.Byte(kPciInterruptPinOffset) : 0;
        if (pin || irq) {
            out += Print("\tInterrupt: pin %c routed to IRQ %u\n", pin ? 'A' + pin - 1 : '?', irq);
        }
    }
    if (known && o.verbose <= 1) {
        out += "\tFlags: ";
        out += command & kPciCommandBusMaster ? "bus master, " : "";
        out += command & 0x20 ? "VGA palette snoop, " : "";
        out += command & 0x80 ? "stepping, " : "";
        out += command & 0x200 ? "fast Back2Back, " : "";
        out += status & 0x20 ? "66MHz, " : "";
        out += status & 0x40 ? "user-definable features, " : "";
        out += Print("%s devsel", Devsel(status));
        out += command & kPciCommandBusMaster
                   ? Print(", latency %u", h.Byte(kPciLatencyTimerOffset))
                   : "";
        out += irq ? Print(", IRQ %u", irq) : "";
        out += "\n";
    }
    if (bist & 0x80) {
        out += bist & 0x40 ? "\tBIST is running\n" : Print("\tBIST result: %02x\n", bist & 0xF);
    }
    if (type == kPciLayoutGeneral) {
        out += Bases(h, kPciBarCount, o.verbose) + Rom(h, kPciRomOffset) + Capabilities(h);
    } else if (type == kPciLayoutBridge) {
        out += BridgeRegisters(h, o.verbose);
    }
    return out;
}

}  // namespace

uint16_t ConfigWord(const PciFunctionView& f, unsigned at) {
    return static_cast<uint16_t>(f.bytes[at] | f.bytes[at + 1] << 8);
}

// Subclass and base class.
uint16_t ClassCode(const PciFunctionView& f) {
    return ConfigWord(f, kPciSubclassOffset);
}

uint8_t HeaderType(const PciFunctionView& f) {
    return f.bytes[kPciHeaderTypeOffset] & kPciHeaderLayoutMask;
}

bool IsBridge(const PciFunctionView& f) {
    return (ClassCode(f) >> 8) == kPciBaseClassBridge &&
           (HeaderType(f) == kPciLayoutBridge || HeaderType(f) == kPciLayoutCardBus);
}

// PCI-to-PCI Bridge Arch. 1.1, 3.2.5.6-3.2.5.8: the low nibble of I/O base and limit says
// 16 or 32 address bits, the upper halves at 0x30-0x33 hold bits 16-31.
IoWindow BridgeIoWindow(const PciFunctionView& f) {
    Header h{f};
    IoWindow w;
    unsigned type = h.Byte(kPciIoBaseOffset) & kPciIoWindowType;
    if (type != (h.Byte(kPciIoLimitOffset) & kPciIoWindowType) ||
        (type != 0 && type != kPciIoWindow32)) {
        return w;
    }
    w.valid = true;
    w.bits = type == kPciIoWindow32 ? 32 : 16;
    w.first = (uint64_t{h.Byte(kPciIoBaseOffset)} & kPciIoWindowAddress) << 8;
    w.last = (uint64_t{h.Byte(kPciIoLimitOffset)} & kPciIoWindowAddress) << 8;
    if (type == kPciIoWindow32) {
        w.first |= uint64_t{h.Word(kPciIoBaseUpperOffset)} << 16;
        w.last |= uint64_t{h.Word(kPciIoLimitUpperOffset)} << 16;
    }
    w.last += 0xFFF;
    return w;
}

std::string SlotText(const PciFunctionView& f, bool domain) {
    return Print("%s%02x:%02x.%u", domain ? "0000:" : "", f.bus, f.device, f.function);
}

std::string ListFunction(const PciFunctionView& f, const ListingOptions& o) {
    Header h{f};
    std::string out = o.verbose > 0 ? Verbose(h, o) : Terse(h, o);
    if ((o.kernel || o.verbose > 0) && !f.driver.empty()) {
        out += "\tKernel driver in use: " + f.driver + "\n";
    }
    if (o.hex > 0) {
        unsigned count = o.hex >= 3                           ? 256
                         : HeaderType(f) == kPciLayoutCardBus ? 128
                                                              : kPciHeaderLength;
        for (unsigned i = 0; i < count; ++i) {
            out += (i % 16 == 0 ? Print("%02x:", i) : "") + Print(" %02x", f.bytes[i]) +
                   (i % 16 == 15 ? "\n" : "");
        }
    }
    if (o.verbose > 0 || o.hex > 0) {
        out += "\n";
    }
    return out;
}

}  // namespace tool
