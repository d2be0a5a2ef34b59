#include "velmar3.h"

// Not yet answering: the neutral answer, a failed query.
extern "C" uint8_t VELMAR3_API Velmar3GetPhy(uint32_t, char**, char**) { return 0; }
