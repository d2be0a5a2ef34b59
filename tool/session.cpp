#include "tool/session.h"

#include <cstring>

#include "host/library.h"
#include "tool/records.h"

namespace tool {

namespace {

// The text a setup procedure handed back: at most the library's 1024-byte buffer.
constexpr size_t kResultTextSize = 1024;

SetupAnswer CallSetup(Velmar3SetupProcedure procedure, const std::vector<std::string>& args) {
    // The host's argument strings: writable copies, as a setup host hands them over.
    std::vector<std::vector<char>> storage;
    for (const std::string& a : args) {
        storage.emplace_back(a.begin(), a.end());
        storage.back().push_back('\0');
    }
    std::vector<char*> argv;
    for (auto& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    char* text = nullptr;
    SetupAnswer answer;
    answer.result = procedure(static_cast<uint32_t>(args.size()), argv.data(), &text);
    if (answer.result != 0 && text != nullptr) {
        answer.text = std::string(text, strnlen(text, kResultTextSize));
    }
    return answer;
}

}  // namespace

template <typename Call>
bool Session::WithLibrary(const std::string& text, Call call, std::string& error) {
    // Each call's observations start empty, so that they tell what this call did.
    for (const sim::PciFunctionConfig& f : config_.pci) {
        if (sim::Controller* c = machine_.PciAdapter(f.bus, f.device, f.function)) {
            c->ClearObservations();
        }
    }
    for (const sim::EisaSlotConfig& e : config_.eisa) {
        if (sim::Controller* c = machine_.EisaAdapter(e.bus, e.slot)) {
            c->ClearObservations();
        }
    }
    CallRecord record{text, machine_.trace().size(), 0, {}};
    const CallStart start = MarkCallStart(machine_);
    host::Bind(&machine_);
    host::Library library;
    bool ok = library.Load("", error);
    if (ok) {
        call(library.exports());
        // The answer was copied out before this point: the library's buffers go with it.
        if (!library.Unload()) {
            error = "the library stayed loaded after its call";
            ok = false;
        }
    }
    host::Bind(nullptr);
    record.traceEnd = machine_.trace().size();
    record.facts = FactsSince(machine_, start);
    calls_.push_back(record);
    return ok;
}

bool Session::FindAdapter(const std::vector<std::string>& args, SetupAnswer& answer,
                          std::string& error) {
    return WithLibrary(
        CallText("Velmar3FindAdapter", args),
        [&](const host::Exports& e) { answer = CallSetup(e.FindAdapter, args); }, error);
}

bool Session::GetPhy(const std::vector<std::string>& args, SetupAnswer& answer,
                     std::string& error) {
    return WithLibrary(
        CallText("Velmar3GetPhy", args),
        [&](const host::Exports& e) { answer = CallSetup(e.GetPhy, args); }, error);
}

bool Session::GetPhyPairs2(const PairQuery& q, PairAnswer& answer, std::string& error) {
    std::vector<std::string> args = {q.device};
    for (uint32_t n : {q.primaryBus, q.primaryBusType, q.primarySlot, q.primaryIoBase, q.backupBus,
                       q.backupBusType, q.backupSlot, q.backupIoBase}) {
        args.push_back(std::to_string(n));
    }
    return WithLibrary(
        CallText("Velmar3GetPhyPairs2", args),
        [&](const host::Exports& e) {
            answer = PairAnswer{};
            std::memset(&answer.block, 0, sizeof answer.block);
            answer.result = e.GetPhyPairs2(
                q.device.c_str(), q.primaryBus, q.primaryBusType, q.primarySlot, q.primaryIoBase,
                q.backupBus, q.backupBusType, q.backupSlot, q.backupIoBase, &answer.block);
        },
        error);
}

bool Session::FindPciCards(CardListing& listing, std::string& error) {
    return WithLibrary(
        "Velmar3FindPciCards()",
        [&](const host::Exports& e) {
            std::vector<PciCardRecord> room(kCardRoom);
            uint32_t count = 0;
            e.FindPciCards(&count, room.data());
            listing.count = count;
            room.resize(count < kCardRoom ? count : kCardRoom);
            listing.records = std::move(room);
        },
        error);
}

}  // namespace tool
