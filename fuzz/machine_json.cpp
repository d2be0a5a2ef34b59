#include "fuzz/machine_json.h"

#include <cstdio>
#include <utility>

#include "bus/pci_registers.h"

namespace fuzz {

namespace {

using Json = nlohmann::ordered_json;

std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

std::string HexBytes(const uint8_t* bytes, size_t count) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        out += buf;
    }
    return out;
}

Json AdapterJson(const sim::AdapterConfig& a) {
    Json j = Json::object();
    j["revision"] = Hex(a.revision);
    j["eeprom"] = a.eeprom ? Json(HexBytes(a.eeprom->data(), a.eeprom->size())) : Json(nullptr);
    Json phys = Json::array();
    for (const sim::PhyConfig& p : a.phys) {
        Json phy = {{"address", p.address},
                    {"id", Hex(p.id)},
                    {"status", Hex(p.status)},
                    {"control", Hex(p.control)}};
        if (p.advertise != 0) {
            phy["advertise"] = Hex(p.advertise);
        }
        if (p.linkPartner != 0) {
            phy["link_partner"] = Hex(p.linkPartner);
        }
        if (p.latched != 0) {
            Json latched = Json::array();
            for (const auto& [bit, name] : {std::pair{sim::kLatchedLinkLoss, "link_loss"},
                                            std::pair{sim::kLatchedJabber, "jabber"},
                                            std::pair{sim::kLatchedRemoteFault, "remote_fault"}}) {
                if (p.latched & bit) {
                    latched.push_back(name);
                }
            }
            phy["latched"] = latched;
        }
        if (p.silentCyclesAfterRelease != 0) {
            phy["silent_cycles_after_release"] = p.silentCyclesAfterRelease;
        }
        if (p.silentAfterReads != 0) {
            phy["silent_after_reads"] = p.silentAfterReads;
        }
        if (p.noTurnaround) {
            phy["no_turnaround"] = true;
        }
        if (p.resetFrames != sim::kDefaultResetFrames) {
            phy["reset_frames"] = p.resetFrames;
        }
        if (p.broadcast) {
            phy["broadcast"] = true;
        }
        phys.push_back(phy);
    }
    j["phys"] = phys;
    j["mgmt_data_idle"] = a.mgmtDataIdle ? 1 : 0;
    if (a.eepromSilentAfter != 0) {
        j["eeprom_silent_after"] = a.eepromSilentAfter;
    }
    if (a.eepromOutputDelay != sim::kDefaultEepromOutputDelay) {
        j["eeprom_output_delay"] = a.eepromOutputDelay;
    }
    return j;
}

Json FunctionJson(const sim::PciFunctionConfig& f) {
    Json j = {{"bus", f.bus},
              {"device", f.device},
              {"function", f.function},
              {"vendor_id", Hex(f.vendorId)},
              {"device_id", Hex(f.deviceId)},
              {"command", Hex(f.command)},
              {"header_type", f.headerType},
              {"interrupt_line", f.interruptLine}};
    if (f.headerType == bus::kPciLayoutBridge) {
        j["secondary_bus"] = f.secondaryBus;
    }
    Json bars = Json::array();
    for (const auto& bar : f.bars) {
        if (!bar) {
            bars.push_back(nullptr);
            continue;
        }
        Json b = {{bar->io ? "io" : "memory", Hex(bar->base)}, {"size", bar->size}};
        if (bar->readOnly) {
            b["read_only"] = true;
        }
        if (bar->decode16) {
            b["decode_16"] = true;
        }
        if (bar->sizeMaskBit0Clear) {
            b["size_mask_bit0_clear"] = true;
        }
        bars.push_back(b);
    }
    j["bars"] = bars;
    if (!f.config.empty()) {
        Json raw = Json::object();
        for (const auto& [offset, byte] : f.config) {
            raw[Hex(offset)] = Hex(byte);
        }
        j["config"] = raw;
    }
    if (f.adapter) {
        j["adapter"] = AdapterJson(*f.adapter);
    }
    return j;
}

Json DeviceJson(const sim::DeviceConfig& d) {
    Json j = {{"name", d.name}};
    j["pair_record"] =
        d.pairRecord ? Json{{"hex", HexBytes(d.pairRecord->data(), 92)}} : Json("refuse");
    j["phy_pair"] = d.phyPair ? Json{{"hex", HexBytes(d.phyPair->data(), 28)}} : Json("refuse");
    if (d.pairRecordBytes) {
        j["pair_record_bytes"] = *d.pairRecordBytes;
    }
    if (d.phyPairBytes) {
        j["phy_pair_bytes"] = *d.phyPairBytes;
    }
    return j;
}

}  // namespace

Json MachineJson(const sim::MachineConfig& m) {
    Json j = Json::object();
    const char* detection[] = {"present", "missing", "refuses"};
    j["detection_device"] = detection[static_cast<int>(m.detectionDevice)];
    if (m.dosDefineFails) {
        j["dos_define"] = "fails";
    }
    Json faults = Json::object();
    if (m.configFailAt != 0) {
        faults["config_fail_at"] = m.configFailAt;
    }
    if (!m.configShort.empty()) {
        Json cuts = Json::array();
        for (const sim::ShortTransfer& t : m.configShort) {
            cuts.push_back({{"request", t.request}, {"length", t.length}});
        }
        faults["config_short"] = cuts;
    }
    if (m.dosDefineFailAt != 0) {
        faults["dos_define_fail_at"] = m.dosDefineFailAt;
    }
    if (!faults.empty()) {
        j["faults"] = faults;
    }
    Json pci = Json::array();
    for (const sim::PciFunctionConfig& f : m.pci) {
        pci.push_back(FunctionJson(f));
    }
    j["pci"] = pci;
    Json eisa = Json::array();
    for (const sim::EisaSlotConfig& e : m.eisa) {
        eisa.push_back({{"bus", e.bus}, {"slot", e.slot}, {"adapter", AdapterJson(e.adapter)}});
    }
    j["eisa"] = eisa;
    Json devices = Json::array();
    for (const sim::DeviceConfig& d : m.devices) {
        devices.push_back(DeviceJson(d));
    }
    j["devices"] = devices;
    if (!m.dosNames.empty()) {
        Json names = Json::array();
        for (const sim::DosNameConfig& n : m.dosNames) {
            names.push_back({{"name", n.name}, {"target", n.target}});
        }
        j["dos_names"] = names;
    }
    return j;
}

std::string ScenarioText(const sim::MachineConfig& machine, const std::vector<std::string>& args) {
    Json j = {{"description", "(found by fuzzing: say what it shows)"},
              {"machine", MachineJson(machine)},
              {"args", args},
              {"expect", Json::object()}};
    return j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace fuzz
