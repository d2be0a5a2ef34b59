#include "setup/null_services.h"

namespace setup {

uintptr_t NullStartTimer(hw::TimerCallback, void*, void*, uint32_t, uint32_t, uint32_t) {
    return 0;
}

uint32_t NullCancelTimer(void*, uintptr_t) {
    return 0;
}

uint32_t NullDelay(uint32_t) {
    return 0;
}

}  // namespace setup
