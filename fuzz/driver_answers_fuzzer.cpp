// What the running drivers answer -- any 92-byte pair record and 28-byte PHY pair, replies
// shorter than asked, refusals at any instance, a named device or none -- through
// Velmar3GetPhyPairs2, with the hardware behind it for what the drivers leave open.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/call_codec.h"
#include "fuzz/harness.h"
#include "velmar3.h"

namespace {

using fuzz::Broken;

constexpr uint8_t kUntouched = 0xA5;  // what the caller leaves in the block's other fields

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Every PHY code the query may report: one a hardware detection yields, or one a driver
// could have put there -- an entry of a pair record (the library zero-fills the record, so
// a short reply leaves zeros), or the first two fields of a PHY pair answer written over
// the block, whose codes the library set to 99 first.
std::set<uint32_t> PossibleCodes(const sim::MachineConfig& m, bool* anyPhyPair) {
    std::set<uint32_t> codes = {1, 2, 3, 4, 6, 7, 8, 9, 10, 99};
    *anyPhyPair = false;
    for (const sim::DeviceConfig& d : m.devices) {
        if (d.pairRecord) {
            uint8_t record[92] = {};
            std::memcpy(record, d.pairRecord->data(), d.pairRecordBytes.value_or(92));
            codes.insert(Le32(record + 32));
            codes.insert(Le32(record + 36 + 32));
        }
        if (d.phyPair) {
            *anyPhyPair = true;
            uint8_t block[8] = {99, 0, 0, 0, 99, 0, 0, 0};
            std::memcpy(block, d.phyPair->data(),
                        std::min<uint32_t>(8, d.phyPairBytes.value_or(28)));
            codes.insert(Le32(block));
            codes.insert(Le32(block + 4));
        }
    }
    return codes;
}

std::string Number(uint32_t v) {
    return std::to_string(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    sim::MachineConfig config;
    fuzz::Code(in, config);
    fuzz::PairCall call;
    fuzz::Code(in, call);
    fuzz::Resolve(call.primary, config);
    fuzz::Resolve(call.backup, config);
    const std::optional<std::string> name = fuzz::DeviceArgument(call, config);
    const fuzz::AdapterArgs& p = call.primary;
    const fuzz::AdapterArgs& b = call.backup;
    fuzz::Show(config, {"call", "GetPhyPairs2", name.value_or(""), Number(p.bus), Number(p.busType),
                        Number(p.slot), Number(p.ioBase), Number(b.bus), Number(b.busType),
                        Number(b.slot), Number(b.ioBase)});

    sim::Machine machine(config);
    fuzz::Guard guard(machine);
    fuzz::AttachLibrary(guard);
    const fuzz::BarDwords bars = fuzz::Bars(machine, config);
    const fuzz::DosMap names = fuzz::DosNamesOf(machine, config);

    // The name and the block exactly as large as they are, so that a byte beyond either
    // is an overflow.
    std::unique_ptr<char[]> device;
    if (name) {
        device.reset(new char[name->size() + 1]);
        std::memcpy(device.get(), name->c_str(), name->size() + 1);
    }
    std::unique_ptr<PhyPairResult> result(new PhyPairResult);
    std::memset(result.get(), kUntouched, sizeof *result);

    guard.Begin("Velmar3GetPhyPairs2", fuzz::PairQueryBounds());
    const uint32_t returned = Velmar3GetPhyPairs2(device.get(), p.bus, p.busType, p.slot, p.ioBase,
                                                  b.bus, b.busType, b.slot, b.ioBase, result.get());
    guard.End();

    if (returned != 1) {
        Broken("Velmar3GetPhyPairs2 returned " + std::to_string(returned));
    }
    bool anyPhyPair = false;
    const std::set<uint32_t> codes = PossibleCodes(config, &anyPhyPair);
    if (codes.count(result->PrimaryPhy) == 0 || codes.count(result->BackupPhy) == 0) {
        Broken("Velmar3GetPhyPairs2 reported the PHY codes " + Number(result->PrimaryPhy) +
               " and " + Number(result->BackupPhy) +
               ", which neither the hardware nor a driver gave");
    }
    // No backup and no driver that writes the block itself: the backup's fields are the
    // caller's, its code undetermined.
    if (b.busType == 0 && !anyPhyPair) {
        uint8_t untouched[6];
        std::memset(untouched, kUntouched, sizeof untouched);
        uint32_t revision = 0;
        std::memset(&revision, kUntouched, sizeof revision);
        if (result->BackupPhy != 99 || result->BackupRevision != revision ||
            std::memcmp(result->BackupValue, untouched, 6) != 0) {
            Broken("Velmar3GetPhyPairs2 wrote backup fields with no backup asked about");
        }
    }
    fuzz::CheckNoLeftoverDosNames(machine, "Velmar3GetPhyPairs2");
    fuzz::CheckDosNamesKept(names, fuzz::DosNamesOf(machine, config), "Velmar3GetPhyPairs2");
    fuzz::CheckBarsKept(machine, bars, fuzz::Bars(machine, config), "Velmar3GetPhyPairs2");
    fuzz::DetachLibrary(guard);
    return 0;
}
