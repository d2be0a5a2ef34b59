#include "velmar3.h"

// Not yet answering: both PHY codes undetermined.
extern "C" uint32_t VELMAR3_API Velmar3GetPhyPairs2(const char*, uint32_t, uint32_t, uint32_t,
                                                    uint32_t, uint32_t, uint32_t, uint32_t,
                                                    uint32_t, PhyPairResult* result) {
    result->PrimaryPhy = VELMAR3_PHY_UNDETERMINED;
    result->BackupPhy = VELMAR3_PHY_UNDETERMINED;
    return 1;
}
