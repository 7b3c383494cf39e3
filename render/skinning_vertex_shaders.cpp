/*
 * Assembles one vertex shader per influence count and owns the results until the next build or
 * release. A build first clears the old set, then checks the device, sets the shared constants and
 * creates the shaders one by one.
 */
#include "render/skinning_vertex_shaders.h"

#include <cstring>

#include "device/caps_summary.h"
#include "device/gpu.h"
#include "platform/d3dx_buffer.h"
#include "platform/d3dx_shader.h"
#include "render/skinning_shader_texts.h"

namespace {

IDirect3DVertexShader9* shaders[skinning_shader_count] = {};
bool usable = false;

bool device_runs_vs_1_1(gpu_t* gpu)
{
    // Software and mixed processing qualify whatever the adapter reports; otherwise its shader
    // version decides.
    const uint32_t mode = gpu->get_creation_settings()->vertex_processing_mode;
    return mode == vertex_processing_software || mode == vertex_processing_mixed ||
           gpu->get_adapter_caps()->vertex_shader_version >= vertex_shader_1_1;
}

}  // namespace

void build_skinning_vertex_shaders(gpu_t* gpu)
{
    release_skinning_vertex_shaders();
    if (!device_runs_vs_1_1(gpu))
        return;
    // Set before any shader is created, so it can be true while single shaders are null; callers
    // need to check the pointer as well.
    usable = true;
    gpu->set_persistent_vertex_shader_constants(0, skinning_shader_c0, 1);
    gpu->set_view_projection_register(skinning_view_projection_register);
    for (uint32_t i = 0; i < skinning_shader_count; ++i) {
        shaders[i] = nullptr;
        // Slot i holds the shader for i + 1 influences: slot 0 is for one bone, slot 3 for four.
        const char* text = skinning_shader_text(i + 1);
        ID3DXBuffer* tokens = nullptr;
        if (SUCCEEDED(D3DXAssembleShader(text, UINT(std::strlen(text)), nullptr, nullptr, 0, &tokens, nullptr))) {
            IDirect3DVertexShader9* shader = nullptr;
            if (gpu->create_vertex_shader(static_cast<const DWORD*>(tokens->GetBufferPointer()), &shader))
                shaders[i] = shader;
            tokens->Release();
        }
    }
}

void release_skinning_vertex_shaders()
{
    for (IDirect3DVertexShader9*& shader : shaders) {
        if (shader)
            shader->Release();
        shader = nullptr;
    }
    usable = false;
}

// The pointer is lent without an added reference, so it must not be released by the caller or kept
// past the next build or release.
IDirect3DVertexShader9* skinning_vertex_shader(uint32_t influences)
{
    return influences >= 1 && influences <= skinning_shader_count ? shaders[influences - 1] : nullptr;
}

bool skinning_vertex_shaders_usable() { return usable; }
