// Velmar3GetPhy: the PHY type code of one adapter as decimal text.
#include "bus/port_io.h"
#include "platform/seam.h"
#include "setup/globals.h"
#include "setup/number.h"
#include "velmar3.h"

namespace {

constexpr uint32_t kArgDevice = 0;
constexpr uint32_t kArgBus = 1;
constexpr uint32_t kArgBusType = 2;
constexpr uint32_t kArgSlot = 3;
constexpr uint32_t kArgIoBase = 4;

// Every argument the query reads must be there; a PCI query also needs its I/O base.
bool ArgumentsPresent(uint32_t argc, char** argv) {
    if (argc < kArgIoBase || argv == nullptr) {
        return false;
    }
    for (uint32_t i = kArgDevice; i <= kArgSlot; ++i) {
        if (argv[i] == nullptr) {
            return false;
        }
    }
    if (static_cast<uint32_t>(setup::TextToNumber(argv[kArgBusType])) == bus::kBusTypePci) {
        return argc > kArgIoBase && argv[kArgIoBase] != nullptr;
    }
    return true;
}

}  // namespace

extern "C" uint8_t VELMAR3_API Velmar3GetPhy(uint32_t argc, char** argv, char** result) {
    // With nowhere to hand the code back, FALSE as for missing arguments: nothing is
    // written and no adapter is probed.
    if (result == nullptr || !ArgumentsPresent(argc, argv)) {
        return 0;
    }
    const int32_t bus = setup::TextToNumber(argv[kArgBus]);
    const int32_t busType = setup::TextToNumber(argv[kArgBusType]);
    const int32_t slot = setup::TextToNumber(argv[kArgSlot]);
    *result = setup::ResultText;
    int32_t ioBase = 0;
    if (static_cast<uint32_t>(busType) == bus::kBusTypePci) {
        ioBase = setup::TextToNumber(argv[kArgIoBase]);
    }
    PhyPairResult answer = {};
    if (Velmar3GetPhyPairs2(argv[kArgDevice], static_cast<uint32_t>(bus),
                            static_cast<uint32_t>(busType), static_cast<uint32_t>(slot),
                            static_cast<uint32_t>(ioBase), 0, 0, 0, 0, &answer) == 0) {
        return 0;
    }
    plat::FormatText(setup::ResultText, setup::kResultTextSize, "%d",
                     static_cast<int>(answer.PrimaryPhy));
    return 1;
}
