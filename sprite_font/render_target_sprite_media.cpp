/*
 * Manages a sprite the host draws into, with its device objects made late. Type initialisation
 * fills two format tables by alpha bits, create_device_objects() only settles the texture size,
 * and the two getters create the texture and the multisample surface on first request from that
 * size and those tables. unload() can save the texture's content into a system-memory backup,
 * which the next get_texture() uploads again.
 */
#include "sprite_font/render_target_sprite_media.h"

#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "device/texture_formats.h"
#include "platform/com_release.h"
#include "platform/d3dx_buffer.h"

// Zero is D3DFMT_UNKNOWN, which an entry stays until choose_render_target_formats() has run for
// its index.
D3DFORMAT render_target_texture_formats[9] = {};
D3DFORMAT render_target_surface_formats[9] = {};

namespace {

// A list of formats from the device layer, released on every path.
struct format_list {
    ID3DXBuffer* buffer = nullptr;
    uint32_t count = 0;

    format_list() = default;
    // A copy would release the same buffer a second time.
    format_list(const format_list&) = delete;
    format_list& operator=(const format_list&) = delete;
    ~format_list()
    {
        if (buffer)
            buffer->Release();
    }
    D3DFORMAT* formats() { return buffer ? static_cast<D3DFORMAT*>(buffer->GetBufferPointer()) : nullptr; }
    bool contains(D3DFORMAT format)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (formats()[i] == format)
                return true;
        return false;
    }
};

// The best of the list for that many alpha bits, D3DFMT_UNKNOWN when empty.
D3DFORMAT best_of(format_list& list, uint32_t alpha_bits)
{
    if (list.count == 0 || !list.formats())
        return D3DFMT_UNKNOWN;
    sort_texture_formats(list.formats(), list.count, alpha_bits, settings.enable_32bits_color != 0 ? 8 : 4, false);
    return list.formats()[0];
}

// GetSurfaceLevel adds a reference, so the caller has to release the surface it gets.
IDirect3DSurface9* level_zero(IDirect3DTexture9* texture)
{
    IDirect3DSurface9* surface = nullptr;
    if (!texture || FAILED(texture->GetSurfaceLevel(0, &surface)))
        return nullptr;
    return surface;
}

}  // namespace

// Picks a pair of formats for one alpha-bit count. With multisampling the two depend on each
// other, since the surface is copied into the texture; otherwise each is the best of its own list.
void choose_render_target_formats(uint32_t alpha_bits)
{
    // alpha_bits indexes tables of nine entries, so 9 and above must stop here.
    if (alpha_bits > 8 || !current_gpu)
        return;
    D3DFORMAT texture_format = D3DFMT_UNKNOWN;
    D3DFORMAT surface_format = D3DFMT_UNKNOWN;
    bool chosen = false;
    if (current_gpu->get_device_settings()->multisample_type != D3DMULTISAMPLE_NONE) {
        format_list copyable;
        copyable.count = current_gpu->enumerate_copyable_render_target_texture_formats(&copyable.buffer);
        if (copyable.count > 0) {
            const D3DFORMAT candidate = best_of(copyable, alpha_bits);
            format_list convertible;
            convertible.count =
                current_gpu->enumerate_render_target_formats_convertible_to(candidate, &convertible.buffer);
            if (convertible.count > 0) {
                texture_format = candidate;
                // Sharing the texture's format is preferred, even where another convertible format
                // would sort higher.
                surface_format = convertible.contains(candidate) ? candidate : best_of(convertible, alpha_bits);
                chosen = true;
            }
        }
    }
    // Also reached with multisampling, when no format is copyable or none converts to the
    // candidate.
    if (!chosen) {
        format_list textures;
        textures.count = current_gpu->enumerate_render_target_texture_formats(&textures.buffer);
        texture_format = best_of(textures, alpha_bits);
        format_list surfaces;
        surfaces.count = current_gpu->enumerate_render_target_formats(&surfaces.buffer);
        surface_format = best_of(surfaces, alpha_bits);
    }
    render_target_texture_formats[alpha_bits] = texture_format;
    render_target_surface_formats[alpha_bits] = surface_format;
}

bool render_target_type_init()
{
    for (uint32_t bits = 0; bits <= 8; ++bits)
        choose_render_target_formats(bits);
    return true;
}

media_t* create_render_target_sprite_media(const char*, uintptr_t arg)
{
    // The constructor copies the fields, so the caller's struct need not outlive this call. A null
    // arg gives a sprite of size 0 x 0.
    const render_target_sprite_params* params = reinterpret_cast<const render_target_sprite_params*>(arg);
    const render_target_sprite_params none = {0, 0, 0, 0, 0};
    return new render_target_sprite_media_t(params ? *params : none);
}

render_target_sprite_media_t::render_target_sprite_media_t(const render_target_sprite_params& params)
{
    // Sizes no int32 holds are kept as 0: such a sprite never gets a texture.
    if (usable_sprite_size(params.width, params.height)) {
        size[0] = static_cast<int32_t>(params.width);
        size[1] = static_cast<int32_t>(params.height);
    }
    // Clamped because it indexes the format tables: 12 becomes 8.
    alpha_bits = params.alpha_bits > 8 ? 8 : params.alpha_bits;
    mip_skip = params.mip_skip;
    keep_content = params.keep_content;
}

void render_target_sprite_media_t::create_device_objects()
{
    // Reset first, so that an early return leaves usable() false and the getters create nothing
    // from an old size.
    texture_size[0] = texture_size[1] = 0;
    uv_extent[0] = uv_extent[1] = 1.0f;
    if (!current_gpu || !usable_sprite_size(size[0], size[1]))
        return;
    const uint32_t wanted[2] = {static_cast<uint32_t>(size[0]), static_cast<uint32_t>(size[1])};
    uint32_t fitted[2] = {0, 0};
    fit_texture_size(current_gpu, settings.enable_conditional_non_pow2 != 0, false, mip_skip, wanted, fitted);
    if (!usable_sprite_size(fitted[0], fitted[1]))
        return;
    texture_size[0] = static_cast<int32_t>(fitted[0]);
    texture_size[1] = static_cast<int32_t>(fitted[1]);
    single_image_uv_extent(size, texture_size, uv_extent);
}

IDirect3DTexture9* render_target_sprite_media_t::get_texture()
{
    // A refusal sets texture_failed, so later calls return null at once instead of asking the
    // device again; unload() or a lost device clears the flag.
    if (!texture && !texture_failed && usable()) {
        if (!current_gpu ||
            !current_gpu->create_texture(static_cast<uint32_t>(texture_size[0]),
                                         static_cast<uint32_t>(texture_size[1]), 1, D3DUSAGE_RENDERTARGET,
                                         render_target_texture_formats[alpha_bits], D3DPOOL_DEFAULT, &texture)) {
            texture = nullptr;
            texture_failed = 1;
        }
    }
    // Runs for a texture made earlier too, so an upload that failed is tried again on the next
    // call.
    if (texture && backup)
        restore_backup();
    return texture;
}

void render_target_sprite_media_t::restore_backup()
{
    // UpdateTexture copies only the dirty regions of its source, so the whole level is marked to
    // bring all the content back.
    backup->AddDirtyRect(nullptr);
    // A failed upload keeps the copy for the next use: the content is not
    // lost while the texture holds nothing of it.
    if (current_gpu && current_gpu->update_texture(backup, texture))
        release_and_clear(backup);
}

void render_target_sprite_media_t::discard_backup()
{
    release_and_clear(backup);
}

IDirect3DSurface9* render_target_sprite_media_t::get_multisample_surface()
{
    // The failure flag is separate from the texture's, so a refused surface does not stop
    // get_texture(). Type and quality come from the device settings at the time of creation.
    if (!multisample_surface && !surface_failed && usable()) {
        const device_settings* in_force = current_gpu ? current_gpu->get_device_settings() : nullptr;
        if (!in_force ||
            !current_gpu->create_render_target(
                static_cast<uint32_t>(texture_size[0]), static_cast<uint32_t>(texture_size[1]),
                render_target_surface_formats[alpha_bits], static_cast<D3DMULTISAMPLE_TYPE>(in_force->multisample_type),
                in_force->multisample_quality, false, &multisample_surface)) {
            multisample_surface = nullptr;
            surface_failed = 1;
        }
    }
    return multisample_surface;
}

void render_target_sprite_media_t::unload()
{
    // A copy still waiting to be put back is the content: the texture holds
    // nothing of it yet.
    if (texture && keep_content == 1 && !backup && current_gpu) {
        // Reading back a render target needs a system-memory destination of the same size and
        // format, so the backup repeats the texture's own.
        if (!current_gpu->create_texture(static_cast<uint32_t>(texture_size[0]),
                                         static_cast<uint32_t>(texture_size[1]), 1, 0,
                                         render_target_texture_formats[alpha_bits], D3DPOOL_SYSTEMMEM, &backup))
            backup = nullptr;
        if (backup) {
            IDirect3DSurface9* from = level_zero(texture);
            IDirect3DSurface9* to = level_zero(backup);
            const bool copied = from && to && current_gpu->get_render_target_data(from, to);
            release_and_clear(from);
            release_and_clear(to);
            // A copy that failed (a lost device, say) holds no content.
            if (!copied)
                release_and_clear(backup);
        }
    }
    // Leaves backup alone, which is how the content outlives the texture.
    release_device_objects();
}

void render_target_sprite_media_t::release_device_objects()
{
    release_and_clear(texture);
    release_and_clear(multisample_surface);
    texture_failed = 0;
    surface_failed = 0;
}

void render_target_sprite_media_t::on_device_lost()
{
    // No copy is attempted because the default-pool content is lost with the device; a backup made
    // earlier lives in system memory and stays.
    release_device_objects();
}

void render_target_sprite_media_t::destroy()
{
    // Released directly rather than through unload(), which could make a new backup just before
    // the object goes.
    release_and_clear(backup);
    release_and_clear(texture);
    release_and_clear(multisample_surface);
    delete this;
}
