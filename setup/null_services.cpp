#include "setup/null_services.h"

namespace setup {

uintptr_t NullService6(hw::TimerCallback, void*, void*, uint32_t, uint32_t, uint32_t) {
    return 0;
}

uint32_t NullService2(void*, uintptr_t) {
    return 0;
}

uint32_t NullService1(uint32_t) {
    return 0;
}

}  // namespace setup
