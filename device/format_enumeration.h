// The formats an adapter offers for textures and render targets under the
// current device settings, in candidate order.
#pragma once

#include <vector>

#include "device/device_settings.h"

std::vector<D3DFORMAT> texture_formats_offered(adapter_queries& adapter, const device_settings& settings);
std::vector<D3DFORMAT> render_target_formats_offered(adapter_queries& adapter, const device_settings& settings);
std::vector<D3DFORMAT> render_target_texture_formats_offered(adapter_queries& adapter,
                                                             const device_settings& settings);
std::vector<D3DFORMAT> copyable_render_target_texture_formats_offered(adapter_queries& adapter,
                                                                      const device_settings& settings);
std::vector<D3DFORMAT> render_target_formats_convertible_to(adapter_queries& adapter,
                                                            const device_settings& settings, D3DFORMAT target);
