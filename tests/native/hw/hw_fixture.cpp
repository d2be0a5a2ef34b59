#include "hw_fixture.h"

#include <map>

namespace hw_test {

namespace {

struct Corners {
    unsigned corner = 0;
    std::string test;
    unsigned benches = 0;  // in the test so far
    // Each bench's port reads and writes at the first corner, by test and bench.
    std::map<std::string, std::pair<uint64_t, uint64_t>> firstCorner;
};
Corners& TheCorners() {
    static Corners corners;
    return corners;
}

}  // namespace

uint32_t EepromTiming() {
    return kEepromTimingCorners[TheCorners().corner];
}
void SetEepromTiming(unsigned corner) {
    TheCorners().corner = corner % std::size(kEepromTimingCorners);
}
void TestBegun(const std::string& name) {
    TheCorners().test = name;
    TheCorners().benches = 0;
}

EepromImage StandardImage(const Mac& mac) {
    EepromImage image;
    image.At(0).ConfigArea({0x11, 0x22, 0x33, 0x44}).End();
    image.At(0x80).NodeCopy(mac).NodeCopy(mac).NodeCopy(mac);
    image.NodeCopy(mac, true).NodeCopy(mac, true).End();
    return image;
}

sim::PhyConfig Phy(uint8_t address, uint32_t id, uint16_t status) {
    sim::PhyConfig phy;
    phy.address = address;
    phy.id = id;
    phy.status = status;
    return phy;
}

sim::AdapterConfig Adapter(const EepromImage& image, std::vector<sim::PhyConfig> phys,
                           uint8_t revision) {
    sim::AdapterConfig adapter;
    adapter.revision = revision;
    adapter.eeprom = image.bytes;
    adapter.phys = std::move(phys);
    return adapter;
}

std::string EepromBusTrace(const std::vector<SerialAccess>& serial) {
    std::string out;
    bool started = false;
    uint8_t prev = 0;
    char bitAtRise = '?';
    bool condition = false;
    auto level = [](uint8_t v) {
        return (v & kEepromDriveEnable) == 0 || (v & kEepromData) != 0;  // released: pulled up
    };
    for (const SerialAccess& a : serial) {
        if (!a.write) {
            if (!started) {
                prev = a.value;
                started = true;
            }
            continue;
        }
        const uint8_t v = a.value;
        const bool clk = (v & kEepromClock) != 0;
        const bool prevClk = (prev & kEepromClock) != 0;
        const bool dataMoved = level(v) != level(prev);
        if (clk != prevClk && dataMoved) {
            out += '!';
        } else if (clk && !prevClk) {
            bitAtRise = (v & kEepromDriveEnable) == 0 ? 'z' : ((v & kEepromData) ? '1' : '0');
            condition = false;
        } else if (!clk && prevClk) {
            if (!condition) {
                out += bitAtRise;
            }
        } else if (clk && dataMoved) {
            out += level(v) ? 'P' : 'S';
            condition = true;
        }
        prev = v;
        started = true;
    }
    return out;
}

std::string EepromWireTrace(const std::vector<sim::SerialLine>& log) {
    std::string out;
    bool prevClk = false, prevData = true;
    bool condition = false;
    char bitAtRise = '?';
    for (const sim::SerialLine& l : log) {
        if (l.eepromClock && !prevClk) {
            bitAtRise = l.eepromData ? '1' : '0';
            condition = false;
        } else if (!l.eepromClock && prevClk) {
            if (!condition) {
                out += bitAtRise;
            }
        } else if (l.eepromClock && l.eepromData != prevData) {
            out += l.eepromData ? 'P' : 'S';
            condition = true;
        }
        prevClk = l.eepromClock;
        prevData = l.eepromData;
    }
    return out;
}

std::string EepromSamples(const std::vector<SerialAccess>& serial) {
    std::string out;
    for (size_t i = 0; i < serial.size(); ++i) {
        const SerialAccess& a = serial[i];
        if (a.write || (i + 1 < serial.size() && serial[i + 1].write)) {
            continue;
        }
        out += (a.value & kEepromClock) == 0 ? 'x' : (a.value & kEepromData) ? '1' : '0';
    }
    return out;
}

MiiBus MiiBusTrace(const std::vector<SerialAccess>& serial) {
    MiiBus bus;
    bool started = false;
    uint8_t prev = 0;
    for (size_t i = 0; i < serial.size(); ++i) {
        const SerialAccess& a = serial[i];
        if (!a.write) {
            const bool partOfRmw = i + 1 < serial.size() && serial[i + 1].write;
            if (!started) {
                prev = a.value;
                started = true;
            }
            if (!partOfRmw) {
                if ((prev & kMgmtClock) == 0) {
                    ++bus.sampledWithClockLow;
                }
                if (bus.samples.size() < 64) {
                    bus.sampleEdges[bus.samples.size()] = static_cast<int>(bus.driven.size());
                }
                bus.samples += (a.value & kMgmtData) ? '1' : '0';
            }
            continue;
        }
        const uint8_t v = a.value;
        if ((v & kMgmtClock) && !(prev & kMgmtClock)) {
            const uint8_t moved = static_cast<uint8_t>(v ^ prev) & (kMgmtDriveEnable | kMgmtData);
            if (moved != 0) {
                bus.driven += '!';
            } else if ((v & kMgmtDriveEnable) == 0) {
                bus.driven += 'z';
            } else {
                bus.driven += (v & kMgmtData) ? '1' : '0';
            }
        }
        prev = v;
        started = true;
    }
    return bus;
}

std::vector<MiiFrame> MiiFrames(const std::string& driven) {
    std::vector<MiiFrame> frames;
    auto value = [](const std::string& bits) {
        int v = 0;
        for (char c : bits) {
            if (c != '0' && c != '1') {
                return -1;
            }
            v = v * 2 + (c - '0');
        }
        return v;
    };
    for (size_t at = 0; at + 65 <= driven.size(); at += 65) {
        const std::string f = driven.substr(at, 65);
        MiiFrame frame;
        const bool preamble = f.substr(0, 32) == std::string(32, 'z');
        frame.opcode = f.substr(34, 2);
        frame.phy = value(f.substr(36, 5));
        frame.reg = value(f.substr(41, 5));
        const bool start = f.substr(32, 2) == "01";
        if (frame.opcode == "10") {
            frame.wellFormed = preamble && start && f.substr(46) == std::string(19, 'z');
        } else if (frame.opcode == "01") {
            frame.data = value(f.substr(48, 16));
            frame.wellFormed = preamble && start && f.substr(46, 2) == "10" && f[64] == 'z';
        }
        frames.push_back(frame);
    }
    return frames;
}

std::string Bits(uint32_t value, int count) {
    std::string s;
    for (int i = count - 1; i >= 0; --i) {
        s += ((value >> i) & 1) ? '1' : '0';
    }
    return s;
}

std::string Strip(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c != ' ') {
            out += c;
        }
    }
    return out;
}

Bench::Bench(const sim::AdapterConfig& adapter, Bus bus, uint16_t deviceId) {
    sim::MachineConfig config;
    if (bus == Bus::Pci) {
        sim::PciFunctionConfig function;
        function.bus = 0;
        function.device = 4;
        function.vendorId = 0x1E5A;
        function.deviceId = deviceId;
        function.command = 0x0001;
        sim::BarConfig bar;
        bar.io = true;
        bar.base = kPciIoBase | 1;
        bar.size = 16;
        function.bars.push_back(bar);
        function.adapter = adapter;
        function.adapter->eepromOutputDelay = EepromTiming();
        config.pci.push_back(function);
        ioBase = kPciIoBase;
    } else {
        sim::EisaSlotConfig slot;
        slot.bus = 0;
        slot.slot = kEisaSlot;
        slot.adapter = adapter;
        slot.adapter.eepromOutputDelay = EepromTiming();
        config.eisa.push_back(slot);
        ioBase = kEisaIoBase;
    }
    machine = std::make_unique<sim::Machine>(config);
    serialTap_.bench = this;
    serialTap_.adapter =
        bus == Bus::Pci ? machine->PciAdapter(0, 4, 0) : machine->EisaAdapter(0, kEisaSlot);
    serialTap_.adapter->SetProbe(&serialTap_);
    layerTap_.bench = this;
    binding_ =
        std::make_unique<host::HwBinding>(*machine, bus == Bus::Pci ? 5u : 2u, 0, &layerTap_);
    EXPECT_EQ(binding_->status(), hw::kOk);
}

Bench::~Bench() {
    const sim::Stats& stats = machine->stats();
    EXPECT_EQ(stats.eeprom_line_violations, 0u) << "on the EEPROM bus";
    EXPECT_EQ(stats.mii_line_violations, 0u) << "on the management bus";
    EXPECT_EQ(stats.eeprom_timing_violations, 0u) << "the clock rose before tAA had passed";
    Corners& corners = TheCorners();
    const std::string key = corners.test + ", bench " + std::to_string(corners.benches++);
    const std::pair<uint64_t, uint64_t> counts{stats.port_reads, stats.port_writes};
    const auto first = corners.firstCorner.emplace(key, counts).first;
    EXPECT_EQ(first->second, counts)
        << "port reads and writes at tAA " << EepromTiming() << " against the first corner's";
    EXPECT_EQ(stats.eeprom_writes, 0u) << "the library only reads the EEPROM";
    serialTap_.adapter->SetProbe(nullptr);
}

void Bench::SerialTap::Accessed(const sim::SerialLines&, const sim::SerialLines&,
                                const sim::SerialLines&, sim::SerialIoUse use) {
    if (use == sim::SerialIoUse::Read) {
        bench->serial.push_back({false, adapter->Internal(sim::reg::kSerialIo)});
    } else if (use == sim::SerialIoUse::Write) {
        bench->serial.push_back({true, adapter->serialIo()});
    }
}

EepromImage& EepromImage::ConfigArea(const std::vector<uint8_t>& config, bool goodChecksum) {
    areaTag = cursor;
    LargeHeader(description::eeprom::kConfigAreaName,
                static_cast<uint16_t>(1 + config.size() + 3 + 1));
    Small(description::eeprom::kConfigType, config);
    checksumTag = cursor;
    Byte(description::eeprom::SmallItem(description::eeprom::kChecksumType, 2, {})[0]);
    uint16_t check = description::eeprom::CheckValue(&bytes[areaTag], checksumTag - areaTag + 1);
    if (!goodChecksum) {
        check ^= 0x0100;
    }
    Byte(static_cast<uint8_t>(check & 0xFF)).Byte(static_cast<uint8_t>(check >> 8));
    return End();
}

EepromImage& EepromImage::NodeCopy(const Mac& mac, bool mirrored, bool goodCheck) {
    std::vector<uint8_t> item = description::eeprom::NodeAddressItem(mac.data(), mirrored);
    if (!goodCheck) {
        item[9] ^= 0x01;  // the check value's low byte
    }
    return Bytes(item);
}

}  // namespace hw_test
