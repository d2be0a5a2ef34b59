#include "velmar3.h"

// Not yet scanning: no records.
extern "C" void VELMAR3_API Velmar3FindPciCards(uint32_t* count, PciCardRecord*) { *count = 0; }
