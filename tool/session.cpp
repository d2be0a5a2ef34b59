#include "tool/session.h"

#include <cstring>

#include "host/library.h"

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
bool Session::WithLibrary(Call call, std::string& error) {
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
    return ok;
}

bool Session::FindAdapter(const std::vector<std::string>& args, SetupAnswer& answer,
                          std::string& error) {
    return WithLibrary([&](const host::Exports& e) { answer = CallSetup(e.FindAdapter, args); },
                       error);
}

bool Session::GetPhy(const std::vector<std::string>& args, SetupAnswer& answer,
                     std::string& error) {
    return WithLibrary([&](const host::Exports& e) { answer = CallSetup(e.GetPhy, args); }, error);
}

bool Session::GetPhyPairs2(const PairQuery& q, PairAnswer& answer, std::string& error) {
    return WithLibrary(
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
