#include "host/platform.h"

namespace host {

namespace {
Platform* current = nullptr;
}

void Bind(Platform* platform) { current = platform; }
Platform* Bound() { return current; }

}  // namespace host
