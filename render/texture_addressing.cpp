#include "render/texture_addressing.h"

#include "base/settings.h"
#include "device/caps_summary.h"
#include "device/device_layer.h"
#include "device/gpu.h"

bool textures_clamp()
{
    return current_gpu && current_gpu->get_adapter_caps()->texture_size_rule == texture_size_conditional_non_pow2 &&
           settings.enable_conditional_non_pow2 != 0;
}
