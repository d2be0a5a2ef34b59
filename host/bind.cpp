#include "host/platform.h"

namespace host {

Platform* boundPlatform = nullptr;

}  // namespace host
