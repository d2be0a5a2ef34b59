// The velmar3 subcommands.  Each returns the whole text for standard output, so that a
// failure (BadInput, RunFailed) leaves nothing half-printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "description/eeprom_image.h"
#include "tool/common_options.h"
#include "tool/eeprom_views.h"
#include "tool/errors.h"

namespace tool {

// What a subcommand produced: the text for standard output and the exit status.
struct Outcome {
    std::string out;
    int status = kExitOk;
};

std::string RunCall(const CommonOptions& options, const std::string& name,
                    const std::vector<std::string>& args);
std::string RunDetect(const CommonOptions& options, const std::string& device, bool deviceGiven);

struct InspectOptions {
    std::string image;    // a file, "-" for standard input; empty with -s
    std::string machine;  // with -s: that machine file; empty: the built-in sample
    std::string slot;     // -s: the adapter whose EEPROM is read over the bus
    bool json = false;
    bool hex = false;
};
// Exit status 1 when the checksum or the node address is bad, or when a byte could not be
// read over the bus.
Outcome RunEepromInspect(const InspectOptions& options);
// The image an image file holds.  A file is a description when its first byte that is not
// JSON whitespace (space, tab, line feed, carriage return) is '{', a JSON object; any
// other file is the image's bytes themselves, at most 256 (shorter: the rest 0xFF).
// Throws BadInput, one line naming the file.
description::eeprom::Image ReadEepromImage(const std::string& path);
bool IsDescription(const std::string& bytes);
// Where an image read over the bus came from, and the registers it could not read.
struct BusOrigin {
    std::string machine;  // as MachineName gives it
    std::string title;    // the adapter, as the views of one adapter head it
    uint32_t ioBase = 0;
    std::vector<FailedRun> failed;
};
// The image read as text, hex dump or JSON (options.json, options.hex), under name; with
// bus, as read over it (the bytes that failed hold 0).
Outcome InspectEepromImage(const description::eeprom::Image& image, const std::string& name,
                           const InspectOptions& options, const BusOrigin* bus = nullptr);

// velmar3 eeprom dump: an adapter's EEPROM read over the bus, as i2cdump shows a device.
struct DumpOptions {
    CommonOptions common;  // --machine, --json
    std::string slot;
    std::string range;  // -r FIRST-LAST; empty: 0x00-0xFF
    std::string mode;   // "b" (byte, the default) or "w" (word), as i2cdump's MODE
};
// Exit status 1 when a register could not be read.
Outcome RunEepromDump(const DumpOptions& options);
std::string RunEepromBuild(const std::string& description, const std::string& image);

std::string RunMachineCheck(const std::string& path, bool json);

struct ShowOptions {
    int verbose = 0;  // lspci -v, -vv
    bool tree = false;
    int numeric = 0;  // lspci -n, -nn
    int hex = 0;      // lspci -x (64 bytes), -xxx (256)
    bool domain = false;
    bool kernel = false;
    bool json = false;
    std::string slot;    // lspci -s [[bus]:][dev][.fn]
    std::string device;  // lspci -d [vendor]:[device]
};
std::string RunMachineShow(const CommonOptions& options, const ShowOptions& show);

// velmar3 phy: the PHYs of one adapter, read through the library's MII layer.
struct PhyOptions {
    CommonOptions common;  // --machine, --json
    std::string slot;
    int verbose = 0;  // -vv: every register of each PHY
    std::string phy;  // -p ADDR: only that management address
};
// Exit status 1 when no PHY answers, a read goes unanswered, or the line answers for them.
Outcome RunPhy(const PhyOptions& options);

}  // namespace tool
