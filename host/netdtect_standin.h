// The stand-in for the detection framework's netdtect.dll: its port routines call
// whatever port handlers the host binds with NetDetectBind.
#pragma once

#include <stdint.h>

extern "C" {

struct NetDetectPorts {
    uint32_t (*Read)(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                     void* value);
    uint32_t (*Write)(uint32_t interfaceType, uint32_t bus, uint32_t port, unsigned width,
                      uint32_t value);
};

typedef void(__stdcall* NetDetectBindFn)(const NetDetectPorts* ports);
}
