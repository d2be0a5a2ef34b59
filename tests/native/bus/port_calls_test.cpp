// Every framework port call the loaded library makes while it brings an adapter up: each
// on the adapter's own interface type and bus, each of the kind, width and port its use
// needs.  Bus type 5 with bus 3, then bus type 2 with bus 1: no number of the one pair can
// pass for the other's.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/machine_library.h"
#include "tests/support/recording_platform.h"
#include "velmar3.h"

namespace {

using testing_support::kEeprom;
using testing_support::MachineLibrary;
using testing_support::PortCall;

// The machine behind a record of every port call, with the value each read answered.
class RecordedMachine : public host::Platform {
  public:
    explicit RecordedMachine(sim::Machine& machine) : machine_(machine) {}
    std::vector<PortCall> ports;

    uint32_t ReadPort(uint32_t iface, uint32_t bus, uint32_t port, unsigned width,
                      void* value) override {
        const uint32_t status = machine_.ReadPort(iface, bus, port, width, value);
        uint32_t answered = 0;
        std::memcpy(&answered, value, width);
        ports.push_back({false, iface, bus, port, width, answered, value});
        return status;
    }
    uint32_t WritePort(uint32_t iface, uint32_t bus, uint32_t port, unsigned width,
                       uint32_t value) override {
        ports.push_back({true, iface, bus, port, width, value, nullptr});
        return machine_.WritePort(iface, bus, port, width, value);
    }
    void* CreateFileA(const char* path, uint32_t access, uint32_t share, void* security,
                      uint32_t disposition, uint32_t flags, void* templateFile) override {
        return machine_.CreateFileA(path, access, share, security, disposition, flags,
                                    templateFile);
    }
    int DeviceIoControl(void* device, uint32_t code, void* in, uint32_t inSize, void* out,
                        uint32_t outSize, uint32_t* returned, void* overlapped) override {
        return machine_.DeviceIoControl(device, code, in, inSize, out, outSize, returned,
                                        overlapped);
    }
    int DefineDosDeviceA(uint32_t flags, const char* name, const char* target) override {
        return machine_.DefineDosDeviceA(flags, name, target);
    }
    int CloseHandle(void* handle) override { return machine_.CloseHandle(handle); }
    uint32_t GetLastError() override { return machine_.GetLastError(); }
    void Trace(const char* line) override { machine_.Trace(line); }

  private:
    sim::Machine& machine_;
};

// Host registers of the controller, from its I/O base.
constexpr uint32_t kHostCommand = 0x00;
constexpr uint32_t kDioAddress = 0x08;
constexpr uint32_t kDioData = 0x0C;
constexpr uint32_t kEisaControl = 0xCE8;
constexpr uint32_t kSerialIo = 0x01;
constexpr uint32_t kEepromClock = 0x40;

// What the layer reaches on an adapter, and nothing else: internal registers through the
// DIO address (a word write) and the data window byte of its lane (byte reads and writes),
// the controller reset (one double-word write of 0x8000 to the host command register),
// and on EISA the slot's control port (one byte write of 0).
void ExpectOnlyTheLayersCalls(const std::vector<PortCall>& calls, uint32_t busType, uint32_t bus,
                              uint32_t ioBase, bool eisa) {
    ASSERT_GE(calls.size(), 4u);
    // The first access is the EEPROM's start: a read-modify-write raising its clock.
    const PortCall& read = calls[1];
    const std::vector<std::vector<uint32_t>> first = {
        {1, 2, ioBase + kDioAddress, kSerialIo},
        {0, 1, ioBase + kDioData + kSerialIo, read.value},
        {1, 2, ioBase + kDioAddress, kSerialIo},
        {1, 1, ioBase + kDioData + kSerialIo, read.value | kEepromClock},
    };
    for (size_t i = 0; i < first.size(); ++i) {
        const std::vector<uint32_t> seen = {calls[i].write ? 1u : 0u, calls[i].width, calls[i].port,
                                            calls[i].value};
        EXPECT_EQ(seen, first[i]) << "call " << i;
    }

    uint32_t address = 0x10000;  // none selected yet
    int resets = 0, controls = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const PortCall& c = calls[i];
        SCOPED_TRACE("call " + std::to_string(i));
        ASSERT_EQ(c.interfaceType, busType);
        ASSERT_EQ(c.bus, bus);
        const uint32_t at = c.port - ioBase;
        if (c.write && c.width == 2 && at == kDioAddress) {
            EXPECT_TRUE(c.value == kSerialIo || c.value == 0x04 || c.value == 0x0C) << c.value;
            address = c.value;
        } else if (c.width == 1 && at >= kDioData && at < kDioData + 4) {
            EXPECT_EQ(at - kDioData, address & 3) << "the byte lane of the selected register";
        } else if (c.write && c.width == 4 && at == kHostCommand) {
            EXPECT_EQ(c.value, 0x8000u);
            ++resets;
        } else if (eisa && c.write && c.width == 1 && at == kEisaControl) {
            EXPECT_EQ(c.value, 0u);
            ++controls;
        } else {
            ADD_FAILURE() << (c.write ? "write" : "read") << " of width " << c.width
                          << " at I/O base + 0x" << std::hex << at << ", value 0x" << c.value;
        }
    }
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(controls, eisa ? 1 : 0);
}

// The record outlives the library, whose unload still calls through it.
class PortCalls : public MachineLibrary {
  protected:
    std::unique_ptr<RecordedMachine> recorded;
};

TEST_F(PortCalls, EveryCallGoesToTheAdaptersBusWithTheWidthOfItsUse) {
    // A probed model (0xB110) on bus 3 behind a bridge, I/O base 0x1000; an EISA adapter in
    // slot 2 of bus 1, I/O base 0x2000.
    Build(R"({"pci":[{"bus":0,"device":2,"function":0,"vendor_id":"0x1014","device_id":"0x0022",
        "command":"0x0007","header_type":1,"secondary_bus":3},
      {"bus":3,"device":8,"function":0,"vendor_id":"0x1E5A","device_id":"0xB110",
       "command":"0x0007","bars":[{"io":"0x1000","size":16}],
       "adapter":{"revision":"0x23","phys":[{"address":1,"id":"0x40005023","status":"0x7809",
         "control":"0x1000"}],"eeprom":)" +
          std::string(kEeprom) + R"(}}],
      "eisa":[{"bus":1,"slot":2,"adapter":{"revision":"0x30","phys":[{"address":1,
        "id":"0x20005C00","status":"0x7809","control":"0x3000"}],"eeprom":)" +
          kEeprom + "}}]}");
    recorded = std::make_unique<RecordedMachine>(*machine);
    Load(recorded.get());

    struct Query {
        const char* what;
        uint32_t bus, busType, slot, ioBase;
        uint32_t adapterIoBase;
        uint32_t phy, revision;
    };
    const Query queries[] = {
        {"PCI, bus 3", 3, 5, 8, 0x1000, 0x1000, VELMAR3_PHY_KIND2, 0x23},
        {"EISA, bus 1", 1, 2, 2, 0, 0x2000, VELMAR3_PHY_KIND3, 0x30},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(q.what);
        recorded->ports.clear();
        const sim::Stats before = machine->stats();
        PhyPairResult r = {};
        ASSERT_EQ(lib().GetPhyPairs2("", q.bus, q.busType, q.slot, q.ioBase, 0, 0, 0, 0, &r), 1u);
        EXPECT_EQ(r.PrimaryPhy, q.phy);
        EXPECT_EQ(r.PrimaryRevision, q.revision);
        const sim::Stats& after = machine->stats();
        EXPECT_EQ(recorded->ports.size(),
                  after.port_reads + after.port_writes - before.port_reads - before.port_writes);
        ExpectOnlyTheLayersCalls(recorded->ports, q.busType, q.bus, q.adapterIoBase,
                                 q.busType == 2);
    }
}

}  // namespace
