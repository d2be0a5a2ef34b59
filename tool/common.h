// What the velmar3 subcommands share: options, the machine they run on, exit statuses and
// the pieces of their output.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/config.h"
#include "sim/machine.h"
#include "sim/vcd_recorder.h"
#include "velmar3.h"

namespace tool {

using Json = nlohmann::ordered_json;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;    // a negative answer, a failed write, or a failed run
constexpr int kExitBadInput = 2;  // bad command line or input file

// A problem with what the user gave: one line, exit status 2.
class BadInput : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A run that could not be completed: one line, exit status 1.
class RunFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct CommonOptions {
    std::string machine;  // empty: the built-in sample machine
    bool json = false;
    bool trace = false;
    bool stats = false;
    std::string vcd;  // empty: no waveform recording
    uint32_t vcdAccessNs = sim::kVcdAccessNsDefault;
};

// The text of the built-in sample machine.
extern const char* const kSampleMachine;

// The machine of --machine, or the sample.  Throws BadInput.
sim::MachineConfig LoadMachine(const CommonOptions& options);

// Reads a whole file ("-": standard input) of at most limit bytes; throws BadInput naming it.
std::string ReadFile(const std::string& path, size_t limit = 16u << 20);

// One line of JSON; text that is not UTF-8 is shown with replacement characters.
std::string Dump(const Json& value);

// The access counts, in the order the machine documents them.
Json StatsJson(const sim::Stats& stats);
std::string StatsText(const sim::Stats& stats);

// Six bytes as twelve lower-case hex digits.
std::string Hex6(const uint8_t* bytes);
// "0x1A2B"
std::string Hex(uint64_t value, int digits = 0);

// Rows of cells in aligned columns, two spaces apart, each line indented by indent.
std::string Table(const std::vector<std::vector<std::string>>& rows, size_t indent = 0);

// A number of the command line: decimal or 0x-hex, 32 bits.  Throws BadInput naming what.
uint32_t ParseNumber(const std::string& text, const std::string& what);

// A number as the library writes it into a text: decimal digits only, at most 32 bits;
// nullopt for anything else.
std::optional<uint32_t> TextNumber(const std::string& text);
// A number as the library's %d writes it into a list: decimal digits with an optional
// minus sign, within 32 bits; the 32-bit pattern it stands for (-16: 0xFFFFFFF0).
std::optional<uint32_t> SignedTextNumber(const std::string& text);

// An export with its argument strings, as it was called: Velmar3GetPhy("KelVM31", "0").
std::string CallText(const std::string& name, const std::vector<std::string>& args);

// A record of the PCI card listing, as JSON and as table rows with a heading.
Json CardJson(const PciCardRecord& record);
std::string CardTable(const std::vector<PciCardRecord>& records, size_t indent);

}  // namespace tool
