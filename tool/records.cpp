#include "tool/records.h"

#include <cstdint>
#include <utility>

#include "tool/models.h"
#include "tool/slot.h"

namespace tool {

namespace {

bool HasBridge(const PciCardRecord& r) {
    return r.BridgeBus != 0xFFFFFFFF || r.BridgeSlot != 0xFFFFFFFF;
}

}  // namespace

Json CardJson(const PciCardRecord& r) {
    Json j = Json::object();
    j["location"] = SlotName(r.Bus, r.Slot);
    j["bus"] = r.Bus;
    j["slot"] = r.Slot;
    j["io_base"] = r.IoBase;
    j["io_length"] = r.IoLength;
    j["interrupt"] = r.Interrupt;
    j["id"] = r.Id;
    j["bridge_bus"] = r.BridgeBus;
    j["bridge_slot"] = r.BridgeSlot;
    j["bridge_location"] = HasBridge(r) ? Json(SlotName(r.BridgeBus, r.BridgeSlot)) : Json(nullptr);
    return j;
}

std::string CardTable(const std::vector<PciCardRecord>& records, size_t indent) {
    std::vector<std::vector<std::string>> rows = {
        {"SLOT", "ID", "I/O BASE", "LENGTH", "IRQ", "BRIDGE"}};
    for (const PciCardRecord& r : records) {
        std::string bridge = HasBridge(r) ? SlotName(r.BridgeBus, r.BridgeSlot) : "-";
        rows.push_back({SlotName(r.Bus, r.Slot), IdsWithName(r.Id >> 16, r.Id & 0xFFFF),
                        Hex(r.IoBase), Hex(r.IoLength), std::to_string(r.Interrupt), bridge});
    }
    return Table(rows, indent);
}

std::string CallText(const std::string& name, const std::vector<std::string>& args) {
    std::string out = name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        out += i != 0 ? ", \"" : "\"";
        out += args[i];
        out += '"';
    }
    return out + ")";
}

Json StatsJson(const sim::Stats& s) {
    Json j = Json::object();
    j["port_reads"] = s.port_reads;
    j["port_writes"] = s.port_writes;
    j["config_reads"] = s.config_reads;
    j["config_writes"] = s.config_writes;
    j["ioctls"] = s.ioctls;
    j["device_opens"] = s.device_opens;
    j["dos_defines"] = s.dos_defines;
    j["dos_removes"] = s.dos_removes;
    j["eeprom_line_violations"] = s.eeprom_line_violations;
    j["mii_line_violations"] = s.mii_line_violations;
    j["eeprom_timing_violations"] = s.eeprom_timing_violations;
    j["eeprom_writes"] = s.eeprom_writes;
    return j;
}

std::string StatsText(const sim::Stats& s) {
    const std::pair<const char*, uint64_t> counts[] = {
        {"port_reads", s.port_reads},
        {"port_writes", s.port_writes},
        {"config_reads", s.config_reads},
        {"config_writes", s.config_writes},
        {"ioctls", s.ioctls},
        {"device_opens", s.device_opens},
        {"dos_defines", s.dos_defines},
        {"dos_removes", s.dos_removes},
        {"eeprom_line_violations", s.eeprom_line_violations},
        {"mii_line_violations", s.mii_line_violations},
        {"eeprom_timing_violations", s.eeprom_timing_violations},
        {"eeprom_writes", s.eeprom_writes}};
    std::vector<std::vector<std::string>> rows;
    for (const auto& [name, count] : counts) {
        rows.push_back({name, std::to_string(count)});
    }
    return "Access counts\n" + Table(rows, 2);
}

}  // namespace tool
