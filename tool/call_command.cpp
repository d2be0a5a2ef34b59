// velmar3 call EXPORT [ARG ...]: one export, called once, as a host calls it.
#include "tool/commands.h"
#include "tool/errors.h"
#include "tool/explain.h"
#include "tool/finish.h"
#include "tool/format.h"
#include "tool/machine_load.h"
#include "tool/numbers.h"
#include "tool/records.h"
#include "tool/session.h"
#include "tool/waveform_file.h"

namespace tool {

namespace {

enum class Export { FindAdapter, GetPhy, GetPhyPairs2, FindPciCards };

Export ExportNamed(const std::string& name) {
    static const struct {
        const char* name;
        Export which;
    } kExports[] = {{"FindAdapter", Export::FindAdapter},
                    {"GetPhy", Export::GetPhy},
                    {"GetPhyPairs2", Export::GetPhyPairs2},
                    {"FindPciCards", Export::FindPciCards}};
    for (const auto& e : kExports) {
        if (name == e.name || name == std::string("Velmar3") + e.name) {
            return e.which;
        }
    }
    throw BadInput("call: unknown export \"" + name +
                   "\" (FindAdapter, GetPhy, GetPhyPairs2 or FindPciCards)");
}

// Where a GetPhy answer came from, why a 99 is one, and what else the run showed, as rows
// of the text and fields of the JSON.
void Meaning(const Session& session, const std::vector<std::string>& args,
             const SetupAnswer& answer, std::vector<std::vector<std::string>>& rows, Json& j) {
    std::optional<uint32_t> phy = answer.text ? TextNumber(*answer.text) : std::nullopt;
    Explanation e =
        Explain(session.machine(), session.calls().back().facts, answer.result != 0, phy, &args);
    rows.push_back({"meaning", e.meaning});
    if (!e.reason.empty()) {
        rows.push_back({"reason", e.reason});
    }
    for (const std::string& note : e.notes) {
        rows.push_back({"note", note});
    }
    j["meaning"] = e.meaning;
    j["reason"] = e.reason.empty() ? Json(nullptr) : Json(e.reason);
    j["notes"] = e.notes;
}

const char* const kPairArgNames[] = {"PBUS", "PTYPE", "PSLOT", "PIO",
                                     "BBUS", "BTYPE", "BSLOT", "BIO"};

PairQuery PairArguments(const std::vector<std::string>& args) {
    if (args.size() != 9) {
        throw BadInput(
            "call GetPhyPairs2: takes exactly nine arguments: DEVICE PBUS PTYPE PSLOT PIO BBUS "
            "BTYPE BSLOT BIO (got " +
            std::to_string(args.size()) + ")");
    }
    uint32_t n[8];
    for (int i = 0; i < 8; ++i) {
        n[i] = ParseNumber(args[static_cast<size_t>(i) + 1],
                           std::string("call GetPhyPairs2: ") + kPairArgNames[i]);
    }
    return PairQuery{args[0], n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]};
}

}  // namespace

std::string RunCall(const CommonOptions& options, const std::string& name,
                    const std::vector<std::string>& args) {
    Export which = ExportNamed(name);
    PairQuery pair;
    if (which == Export::GetPhyPairs2) {
        pair = PairArguments(args);
    } else if (which == Export::FindPciCards && !args.empty()) {
        throw BadInput("call FindPciCards: takes no arguments (got " + std::to_string(args.size()) +
                       ")");
    }
    Session session(LoadMachine(options), options.trace);
    WaveformFile waves(options, session.machine());
    std::string error;
    Json j = Json::object();
    std::string text;
    bool ok = true;

    switch (which) {
        case Export::FindAdapter:
        case Export::GetPhy: {
            SetupAnswer answer;
            bool isFindAdapter = which == Export::FindAdapter;
            ok = isFindAdapter ? session.FindAdapter(args, answer, error)
                               : session.GetPhy(args, answer, error);
            std::string fullName = isFindAdapter ? "Velmar3FindAdapter" : "Velmar3GetPhy";
            j["export"] = fullName;
            j["result"] = answer.result;
            j["text"] = answer.text ? Json(*answer.text) : Json(nullptr);
            std::vector<std::vector<std::string>> rows = {
                {"result", std::to_string(answer.result)},
                {"text", answer.text ? *answer.text : "(none)"}};
            // Result 0 (fewer than four arguments, say): no code to explain.
            if (ok && !isFindAdapter && answer.result != 0) {
                Meaning(session, args, answer, rows, j);
            }
            text = CallText(fullName, args) + "\n" + Table(rows, 2);
            break;
        }
        case Export::GetPhyPairs2: {
            PairAnswer answer;
            ok = session.GetPhyPairs2(pair, answer, error);
            const PhyPairResult& r = answer.block;
            j["export"] = "Velmar3GetPhyPairs2";
            j["result"] = answer.result;
            j["primary_phy"] = r.PrimaryPhy;
            j["backup_phy"] = r.BackupPhy;
            j["primary_revision"] = r.PrimaryRevision;
            j["backup_revision"] = r.BackupRevision;
            j["primary_value"] = SixByteHex(r.PrimaryValue);
            j["backup_value"] = SixByteHex(r.BackupValue);
            text = CallText("Velmar3GetPhyPairs2", args) + "\n  result  " +
                   std::to_string(answer.result) + "\n" +
                   Table({{"", "PRIMARY", "BACKUP"},
                          {"PHY", std::to_string(r.PrimaryPhy), std::to_string(r.BackupPhy)},
                          {"revision", Hex(r.PrimaryRevision), Hex(r.BackupRevision)},
                          {"value", SixByteHex(r.PrimaryValue), SixByteHex(r.BackupValue)}},
                         2);
            break;
        }
        case Export::FindPciCards: {
            CardListing listing;
            ok = session.FindPciCards(listing, error);
            j["export"] = "Velmar3FindPciCards";
            j["count"] = listing.count;
            Json records = Json::array();
            for (const PciCardRecord& r : listing.records) {
                records.push_back(CardJson(r));
            }
            j["records"] = records;
            text = "Velmar3FindPciCards()\n  count  " + std::to_string(listing.count) + "\n";
            if (!listing.records.empty()) {
                text += CardTable(listing.records, 2);
            }
            break;
        }
    }
    if (!ok) {
        throw RunFailed(error);
    }
    waves.Write();
    return Finish(options, session, j, text, true);
}

}  // namespace tool
