// EEPROM images -- and the PHYs, revision and faults around them -- through AdapterInit,
// the hardware layer bound to the guarded machine (host/hw_binding.h).  Where
// the EEPROM answers every transfer, what the layer reads from it must agree with what
// `velmar3 eeprom inspect` reads in the same image.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "description/eeprom_image.h"
#include "fuzz/call_codec.h"
#include "fuzz/harness.h"
#include "host/hw_binding.h"
#include "hw/adapter_init.h"
#include "hw/eeprom_items.h"

namespace {

using fuzz::Broken;

constexpr uint32_t kPciIoBase = 0x1000;
constexpr uint8_t kEisaSlot = 3;
constexpr uint32_t kEisaIoBase = uint32_t{kEisaSlot} << 12;

constexpr uint32_t kPciBoards[] = {0xB1101E5A, 0xB1201E5A, 0xC2101E5A, 0xC2201E5A,
                                   0xC2301E5A, 0xC2401E5A, 0xC2501E5A};

sim::MachineConfig MachineWith(const sim::AdapterConfig& adapter, bool eisa) {
    sim::MachineConfig m;
    if (eisa) {
        m.eisa.push_back({0, kEisaSlot, adapter});
        return m;
    }
    sim::PciFunctionConfig f;
    f.device = 4;
    f.vendorId = 0x1E5A;
    f.deviceId = 0xC210;
    f.bars.push_back(sim::BarConfig{true, kPciIoBase, 16, false});
    f.adapter = adapter;
    m.pci.push_back(f);
    return m;
}

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

bool Zero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}

// No operation of AdapterInit starts or cancels a timer; its delays do nothing.
struct NoTimers final : host::HwBinding::Watcher {
    void TimerStarted(uint32_t) override { Broken("AdapterInit started a timer"); }
    void TimerCancelled(uintptr_t) override { Broken("AdapterInit cancelled a timer"); }
};

// The EEPROM records as the hardware layer reads them, each routine on its own, against
// the inspector's reading of the same image.
void CompareRecords(fuzz::Guard& guard, uint32_t ioBase, const description::eeprom::Image& image) {
    const description::eeprom::Inspection seen = description::eeprom::Inspect(image);

    guard.Begin("EepromVerifyChecksum", {fuzz::kAdapterInitPorts, 0, 0, 0, 0, 0});
    const hw::Status check = hw::EepromVerifyChecksum(ioBase);
    guard.End();
    const bool inspectorOk = seen.checksum.verdict == description::eeprom::ChecksumVerdict::Ok;
    if (check != hw::kOk && check != hw::kBadChecksum) {
        Broken("EepromVerifyChecksum returned " + Hex(check));
    }
    if ((check == hw::kOk) != inspectorOk) {
        Broken("EepromVerifyChecksum returned " + Hex(check) + " where the inspector finds " +
               description::eeprom::ChecksumVerdictText(seen.checksum.verdict));
    }

    uint8_t address[6] = {}, reversed[6] = {};
    guard.Begin("EepromReadNodeAddress", {fuzz::kAdapterInitPorts, 0, 0, 0, 0, 0});
    const hw::Status node = hw::EepromReadNodeAddress(ioBase, address, reversed);
    guard.End();
    if (node != hw::kOk && node != hw::kNoNodeAddress) {
        Broken("EepromReadNodeAddress returned " + Hex(node));
    }
    if ((node == hw::kOk) != seen.nodeAddress.has_value()) {
        Broken("EepromReadNodeAddress returned " + Hex(node) + " where the inspector " +
               (seen.nodeAddress ? "chooses an address" : "finds no good copy"));
    }
    const description::eeprom::Address none{};
    const description::eeprom::Address& expected = seen.nodeAddress ? *seen.nodeAddress : none;
    for (int i = 0; i < 6; ++i) {
        if (address[i] != expected[i] ||
            reversed[i] != description::eeprom::ReverseBits(expected[i])) {
            Broken("EepromReadNodeAddress chose " + description::eeprom::HexBytes(address, 6) +
                   " where the inspector chooses " +
                   description::eeprom::HexBytes(expected.data(), 6));
        }
    }

    uint8_t config[hw::kConfigBytes] = {};
    guard.Begin("EepromReadSmallItem", {fuzz::kAdapterInitPorts, 0, 0, 0, 0, 0});
    const hw::Status item = hw::EepromReadSmallItem(ioBase, 1, hw::kItemConfiguration, config);
    guard.End();
    // The inspector names the first configuration item of list 2 when that list exists.
    const bool found = seen.config.has_value() && !seen.config->truncated;
    if ((item == hw::kOk) != found) {
        Broken("EepromReadSmallItem returned " + Hex(item) + " where the inspector " +
               (found ? "finds the item" : "finds none"));
    }
    if (found) {
        uint8_t want[hw::kConfigBytes] = {};
        for (size_t i = 0; i < seen.config->data.size() && i < hw::kConfigBytes; ++i) {
            want[i] = seen.config->data[i];
        }
        if (std::memcmp(config, want, sizeof want) != 0) {
            Broken("EepromReadSmallItem copied " + description::eeprom::HexBytes(config, 4) +
                   " where the inspector finds " + description::eeprom::HexBytes(want, 4));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    fuzz::InitCall call;
    fuzz::Code(in, call);
    sim::AdapterConfig adapter;
    fuzz::Code(in, adapter);

    const bool eisa = call.busKind == hw::kBusKindEisa;
    const sim::MachineConfig config = MachineWith(adapter, eisa);
    fuzz::Show(config, {"detect"});
    sim::Machine machine(config);
    fuzz::Guard g(machine);
    NoTimers noTimers;
    const host::HwBinding binding(g, eisa ? 2 : 5, 0, &noTimers);
    if (binding.status() != hw::kOk) {
        Broken("HwRegister refused a full service table");
    }

    hw::AdapterInfo info;
    std::memset(&info, 0, sizeof info);
    info.BoardId = call.board < 7    ? kPciBoards[call.board]
                   : call.board == 7 ? 0x10D15A1E | call.revisionDigit << 24
                                     : call.boardId;
    info.BusKind = call.busKind;
    info.IoBase = eisa ? kEisaIoBase : kPciIoBase;
    info.IoLength = eisa ? 0x10 : 16;
    const hw::AdapterInfo before = info;

    g.Begin("AdapterInit", {fuzz::kAdapterInitPorts, 0, 0, 0, 0, 0});
    const hw::Status status = hw::AdapterInit(&info, static_cast<int32_t>(call.selector));
    g.End();

    hw::AdapterInfo expectedBefore = before;
    if (eisa) {
        expectedBefore.BoardId &= ~0x0F000000u;
    }
    switch (status) {
        case hw::kBadBusKind:
        case hw::kUnknownBoard:
            if (std::memcmp(&info, &expectedBefore, sizeof info) != 0) {
                Broken("AdapterInit refused the board (" + Hex(status) + ") and changed the block");
            }
            break;
        case hw::kEepromSilent:
            if (adapter.eeprom && adapter.eepromSilentAfter == 0) {
                Broken("AdapterInit found an EEPROM that answers every transfer silent");
            }
            break;
        case hw::kNoPhy:
            if (info.Phy.PhyKind != 0) {
                Broken("AdapterInit reported no PHY with PHY kind " +
                       std::to_string(info.Phy.PhyKind));
            }
            break;
        case hw::kPhyAtAddress31:
            if (info.BoardId != 0xC2101E5A || (info.Phy.PhyInfo & 0x1F) != 31) {
                Broken("AdapterInit refused a PHY at address 31 on another board");
            }
            break;
        case hw::kOk:
        case hw::kNoNodeAddress:
        case hw::kBadChecksum: {
            const uint8_t kind = info.Phy.PhyKind;
            const uint32_t lineSpeed = info.LineSpeed;
            const uint16_t linkFlag = info.LinkFlag;
            const uint16_t maxFrame = info.MaxFrameSize;
            if ((kind != 1 && kind != 2 && kind != 3 && kind != 5) || maxFrame != 1514 ||
                info.InitFlag1 != 1 || info.InitFlag2 != 1 || info.InitByte4 != 0x0F ||
                linkFlag != (kind == 1 ? 1 : 0) ||
                lineSpeed != (kind == 1 ? 10000000u : 100000000u)) {
                Broken("AdapterInit returned " + Hex(status) + " with the block not filled in");
            }
            if (status != hw::kOk && status != hw::kNoNodeAddress &&
                !Zero(info.ConfigBytes, sizeof info.ConfigBytes)) {
                Broken("AdapterInit kept configuration bytes of an EEPROM that is not valid");
            }
            if (status == hw::kNoNodeAddress && !Zero(info.NodeAddress, 6)) {
                Broken("AdapterInit reported no node address but filled one in");
            }
            break;
        }
        default:
            Broken("AdapterInit returned " + Hex(status) + ", which it never reports");
    }

    // Records compared only where the EEPROM itself does not fail: the inspector reads the
    // image, the layer reads the bus.
    if (adapter.eeprom && adapter.eepromSilentAfter == 0) {
        CompareRecords(g, info.IoBase, *adapter.eeprom);
    }
    return 0;
}
