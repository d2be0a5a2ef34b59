#include "host/platform.h"

namespace host {

Platform* boundPlatform = nullptr;
PortRoutines boundPortRoutines = kGenericPortRoutines;

}  // namespace host
