#include "hw/services.h"

namespace hw {

HwServices Services;

Status HwRegister(const HwServices* services, LayerId* layerId) {
    if (services == nullptr) {
        return kMissingArgument;
    }
    Services = *services;
    if (layerId != nullptr) {
        layerId->First = 2;
        layerId->Second = 0;
    }
    return kOk;
}

}  // namespace hw
