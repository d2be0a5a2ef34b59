// The velmar3 subcommands.  Each returns the whole text for standard output, so that a
// failure (BadInput, RunFailed) leaves nothing half-printed.
#pragma once

#include <string>
#include <vector>

#include "description/eeprom_image.h"
#include "tool/common_options.h"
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
    std::string image;    // a file, "-" for standard input; empty with a machine
    std::string machine;  // with slot: the EEPROM of that adapter of a machine file
    std::string slot;
    bool json = false;
    bool hex = false;
};
// Exit status 1 when the checksum or the node address is bad.
Outcome RunEepromInspect(const InspectOptions& options);
// Its two steps.  The image an image file holds: a description (*.json) or the bytes
// themselves (shorter: the rest 0xFF); throws BadInput, one line naming the file.
sim::eeprom::Image ReadEepromImage(const std::string& path);
// The image read as text, hex dump or JSON (options.json, options.hex), under name.
Outcome InspectEepromImage(const sim::eeprom::Image& image, const std::string& name,
                           const InspectOptions& options);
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

// The PHYs of one adapter, read through the library's MII layer.  Exit status 1 when no
// PHY answers.
Outcome RunPhy(const CommonOptions& options, const std::string& slot);

}  // namespace tool
