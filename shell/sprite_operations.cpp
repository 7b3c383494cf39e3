/*
 * Carries out the host's sprite calls: creating, measuring, locking, clearing and drawing into
 * sprites, and decoding an image file to plain pixels. A name or handle is resolved to a media
 * handle, then to a sprite, then to one of its frames, and a miss at any stage passes down as
 * null. Drawing into a sprite borrows the device's render target: host_target_keeper remembers the
 * host's target, depth surface and viewport, and its destructor flushes the queue into the sprite
 * before putting them back. The render queue must therefore be empty of the host's own draws
 * before the switch.
 */
#include "shell/sprite_operations.h"

#include <cstdlib>
#include <cstring>

#include "base/host_file_access.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "include/primitive_records.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "platform/com_release.h"
#include "platform/d3dx_buffer.h"
#include "platform/d3dx_image.h"
#include "platform/image/decoded_image.h"
#include "render/picture_scale.h"
#include "render/render_technique_registry.h"
#include "shell/object_primitives.h"
#include "shell/primitive_routing.h"
#include "shell/sprite_depth_surface.h"
#include "shell/sprite_operation_rules.h"
#include "sprite_font/lockable_sprite_media.h"
#include "sprite_font/render_target_sprite_media.h"
#include "sprite_font/sprite.h"

namespace {

// A refused kind has id 0, the placeholder's: nothing is of that kind.
bool is_type(media_handle handle, uint32_t wanted)
{
    // Without the first test, a refused type (0) would match every handle of the placeholder type,
    // since 0 == 0.
    return wanted != 0 && get_media_type(handle) == wanted;
}

// The cast from void* is unchecked: callers must pass a handle of one of the sprite types. Handle
// 0, the result of a failed look-up, gives null.
sprite_t* acquire_sprite(media_handle handle)
{
    void* found = nullptr;
    if (handle == 0 || !acquire_media(handle, true, &found))
        return nullptr;
    return static_cast<sprite_t*>(found);
}

// Takes a null sprite and returns null, so calls can be nested as frame_of(acquire_sprite(handle),
// 0) without a test in between.
sprite_frame_t* frame_of(sprite_t* sprite, uint32_t index)
{
    sprite_frame_t* frame = nullptr;
    if (!sprite || !sprite->get_frame(index, true, &frame))
        return nullptr;
    return frame;
}

// The sprite a query names: a sprite file for image type 1, else a picture.
sprite_t* open_named_sprite(const char* name, uint32_t image_type)
{
    const uint32_t type = image_type == picture_image_sprite_file ? sprite_media_type : picture_sprite_media_type;
    if (!name || type == 0)
        return nullptr;
    // Unlike find_lockable_frame, a query creates the media when the name is new, so asking about
    // a sprite is enough to bring it in.
    return acquire_sprite(find_or_create_media(type, name, 0));
}

bool frame_in_range(sprite_t* sprite, int32_t frame)
{
    // The sign is tested before the cast to unsigned. A sprite of 5 frames accepts 0 to 4.
    return frame >= 0 && static_cast<uint32_t>(frame) < sprite->get_frame_count();
}

// Lockable sprites exist only once created: the look-up creates nothing.
lockable_sprite_frame_t* find_lockable_frame(const char* name)
{
    if (!name || lockable_sprite_media_type == 0)
        return nullptr;
    const media_handle handle = find_media(lockable_sprite_media_type, name);
    // A name not found gives handle 0, which passes through both helpers as null. The downcast
    // holds because the look-up was limited to the lockable type.
    return static_cast<lockable_sprite_frame_t*>(frame_of(acquire_sprite(handle), 0));
}

// The render target, depth surface, viewport and picture scale the host
// had, put back when drawing into a sprite ends, by any road.
class host_target_keeper {
public:
    // The viewport is copied by value before anything changes, because get_viewport points at the
    // cached record that set_viewport later overwrites.
    host_target_keeper() : viewport_(*current_gpu->get_viewport())
    {
        if (FAILED(current_gpu->get_render_target(&host_)))
            host_ = nullptr;
    }
    // A copy would restore the target and release both references a second time.
    host_target_keeper(const host_target_keeper&) = delete;
    host_target_keeper& operator=(const host_target_keeper&) = delete;
    // The order matters: flush while the sprite is still the target, then put back target, depth
    // surface and viewport, then drop the references. The picture scale returns to 1 even when no
    // switch took place.
    ~host_target_keeper()
    {
        picture_scale = {1.0f, 1.0f};
        if (switched_) {
            // What was queued for the sprite is drawn into it.
            try {
                // An exception leaving a destructor would end the process, and the host's target
                // must be restored even if the flush fails.
                flush_render_queue();
            } catch (...) {
            }
            current_gpu->set_render_target(host_);
            // A null host_depth_ is right here too: it unbinds the depth surface, as the host had
            // none.
            if (depth_switched_)
                current_gpu->get_device()->SetDepthStencilSurface(host_depth_);
            // Every change of target resets the device's viewport; the cached
            // one must agree with the device again.
            current_gpu->set_viewport(&viewport_);
        }
        release_and_clear(host_);
        release_and_clear(host_depth_);
    }

    bool have_host_target() const { return host_ != nullptr; }
    // Draws go to `target` until the keeper ends.
    bool switch_to(IDirect3DSurface9* target)
    {
        // switched_ is set only on success, so after a refusal the destructor has no target to put
        // back.
        if (!target || FAILED(current_gpu->set_render_target(target)))
            return false;
        switched_ = true;
        return true;
    }
    // The depth surface the host's draws use; null when it has none.
    IDirect3DSurface9* host_depth()
    {
        // Fetched on first use and kept. Direct3D adds a reference to the surface it returns,
        // which the destructor releases.
        if (!host_depth_ && FAILED(current_gpu->get_device()->GetDepthStencilSurface(&host_depth_)))
            host_depth_ = nullptr;
        return host_depth_;
    }
    // Depth is tested against `depth` until the keeper ends; only after
    // switch_to.
    bool switch_depth_to(IDirect3DSurface9* depth)
    {
        // Called for its effect: the host's depth surface must be recorded before it is replaced,
        // or the destructor would restore null.
        host_depth();
        if (FAILED(current_gpu->get_device()->SetDepthStencilSurface(depth)))
            return false;
        // The destructor looks at this flag only when switched_ is set too, which is why switch_to
        // has to come first.
        depth_switched_ = true;
        return true;
    }

private:
    D3DVIEWPORT9 viewport_;
    IDirect3DSurface9* host_ = nullptr;
    IDirect3DSurface9* host_depth_ = nullptr;
    bool switched_ = false;
    bool depth_switched_ = false;
};

// The surface comes back with a reference that the caller must release; surface_reference does so.
// A null texture gives null.
IDirect3DSurface9* level_zero(IDirect3DTexture9* texture)
{
    IDirect3DSurface9* surface = nullptr;
    if (!texture || FAILED(texture->GetSurfaceLevel(0, &surface)))
        return nullptr;
    return surface;
}

// Holds a surface reference for one scope.
struct surface_reference {
    IDirect3DSurface9* surface;
    // Takes over the reference it is given and adds none of its own.
    explicit surface_reference(IDirect3DSurface9* s) : surface(s) {}
    surface_reference(const surface_reference&) = delete;
    surface_reference& operator=(const surface_reference&) = delete;
    ~surface_reference() { release_and_clear(surface); }
};

bool device_multisamples()
{
    return current_gpu->get_device_settings()->multisample_type != D3DMULTISAMPLE_NONE;
}

// Direct3D 9 tests depth only within a depth surface at least as large as
// the render target.
bool depth_covers(IDirect3DSurface9* depth, uint32_t width, uint32_t height)
{
    // Both sides must fit: a 1024 x 768 depth surface covers a 1024 x 512 target but not a 512 x
    // 1024 one, because 768 is less than 1024.
    D3DSURFACE_DESC description = {};
    return depth && SUCCEEDED(depth->GetDesc(&description)) && description.Width >= width &&
           description.Height >= height;
}

// Draws models with a depth test into the sprite. On a multisampling device they go to the
// sprite's multisample surface first and are then resolved into its texture, which cannot be
// multisampled itself.
void draw_models_into(render_target_sprite_media_t* sprite, int32_t count, const void* items, uint32_t kind_and_flags)
{
    IDirect3DTexture9* texture = sprite->get_texture();
    if (!texture)
        return;
    const bool multisample = device_multisamples();
    IDirect3DSurface9* multisample_surface = multisample ? sprite->get_multisample_surface() : nullptr;
    if (multisample && !multisample_surface)
        return;
    surface_reference level(level_zero(texture));
    if (!level.surface)
        return;
    // What the host has queued so far belongs to its own target and must be drawn before the
    // target changes.
    flush_render_queue();
    {
        // The inner block ends the keeper's life before the copy below. Its destructor flushes the
        // models into the surface, so without the block the copy would be made before they were
        // drawn.
        host_target_keeper keeper;
        if (!keeper.have_host_target())
            return;
        const int32_t* texture_size = sprite->get_texture_size();
        const uint32_t width = static_cast<uint32_t>(texture_size[0]);
        const uint32_t height = static_cast<uint32_t>(texture_size[1]);
        IDirect3DSurface9* depth = nullptr;
        if (!depth_covers(keeper.host_depth(), width, height)) {
            // The target is a multisample surface of the device's sampling
            // or a plain texture level; its depth surface must sample alike.
            const device_settings* in_force = current_gpu->get_device_settings();
            const auto sampling =
                multisample ? static_cast<D3DMULTISAMPLE_TYPE>(in_force->multisample_type) : D3DMULTISAMPLE_NONE;
            // For a 2048 x 2048 sprite and a 1024 x 768 host depth surface, the shared sprite
            // depth surface is used instead. Its format is the device's own; only size and
            // sampling are chosen here.
            depth = sprite_depth_surface(width, height, sampling, multisample ? in_force->multisample_quality : 0);
            // Without one the models would go untested for depth beyond the
            // host's depth surface: none are drawn, as without a texture.
            if (!depth)
                return;
        }
        // The target is switched first. If the depth switch then fails, switched_ is already set
        // and the keeper puts the host's target back on return.
        if (!keeper.switch_to(multisample ? multisample_surface : level.surface) ||
            (depth && !keeper.switch_depth_to(depth)))
            return;
        // The content is about to change. This waits until both switches have succeeded, so the
        // early returns above leave the backup alone.
        sprite->discard_backup();
        const float* extent = sprite->get_uv_extent();
        D3DVIEWPORT9 image_area = {};
        // The image may fill only part of its texture: a width of 256 with an extent of 0.78125
        // gives a viewport 200 wide. X and Y stay 0 from the initialiser.
        image_area.Width = static_cast<DWORD>(float(texture_size[0]) * extent[0]);
        image_area.Height = static_cast<DWORD>(float(texture_size[1]) * extent[1]);
        image_area.MinZ = 0.0f;
        image_area.MaxZ = 1.0f;
        current_gpu->set_viewport(&image_area);
        // Comes after the viewport, because a clear without rectangles covers the viewport's area.
        current_gpu->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        // The records take the object branch, as draw_primitives gives them.
        draw_primitive_records(count, items, kind_and_flags, true);
    }
    // Resolves the samples into the texture. Both surfaces belong to the same sprite, and no
    // rectangle or filter is given.
    if (multisample)
        current_gpu->stretch_rect(multisample_surface, nullptr, level.surface, nullptr, D3DTEXF_NONE);
}

// Draws pictures straight into the texture, without multisampling or a depth surface of its own.
// The pictures are only queued here; the keeper's destructor draws them as the function returns.
void draw_pictures_into(render_target_sprite_media_t* sprite, int32_t count, const void* items,
                        uint32_t kind_and_flags)
{
    IDirect3DTexture9* texture = sprite->get_texture();
    if (!texture) {
        // The pictures then go to the back buffer's own frame: clear it every
        // frame from now on so they do not pile up.
        settings.clear_background = 1;
        return;
    }
    // Declared before the keeper, so it is destroyed after it: the texture surface stays
    // referenced until the host's target is back.
    surface_reference level(level_zero(texture));
    if (!level.surface)
        return;
    host_target_keeper keeper;
    if (!keeper.have_host_target())
        return;
    // Draws the host's own queue while its target is still in place.
    flush_render_queue();
    if (!keeper.switch_to(level.surface))
        return;
    sprite->discard_backup();
    // The top bit asks for an empty sprite; without it the new pictures are laid over what is
    // already there. Depth is not cleared.
    if (kind_and_flags & 0x80000000u)
        current_gpu->clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    const float* extent = sprite->get_uv_extent();
    const int32_t* texture_size = sprite->get_texture_size();
    const int32_t* frame_size = sprite->get_size();
    // Maps the size the host sees to the texels in use. For a 400 x 300 frame in a 256 x 256
    // texture with extents 0.78125 and 0.5859375, 200 / 400 and 150 / 300 give a scale of 0.5 each
    // way. It must be set before the records are routed.
    picture_scale = {float(texture_size[0]) * extent[0] / float(frame_size[0]),
                     float(texture_size[1]) * extent[1] / float(frame_size[1])};
    route_primitives(count, items, kind_and_flags, true);
}

// Tries the given handle, then the cached one, then the name, so the search by name is the last
// resort. Each handle has its type checked, because the caller later downcasts the sprite on the
// strength of it. Nothing is created here.
media_handle find_target(const char* name, media_handle handle, const media_handle* cached_handle)
{
    const uint32_t type = render_target_sprite_media_type;
    if (type == 0)
        return 0;
    if (is_type(handle, type))
        return handle;
    if (cached_handle && is_type(*cached_handle, type))
        return *cached_handle;
    return name ? find_media(type, name) : 0;
}

// One frame's texel alpha: read-only lock of that one texel.
int32_t texel_alpha(IDirect3DTexture9* texture, int32_t u, int32_t v)
{
    // Since the lock covers a single texel, pBits points right at it and the pitch is not needed.
    const RECT texel = {u, v, u + 1, v + 1};
    D3DLOCKED_RECT locked = {};
    if (FAILED(texture->LockRect(0, &locked, &texel, D3DLOCK_READONLY)))
        return 0;
    int32_t alpha = 0;
    if (settings.enable_32bits_color != 0) {
        uint32_t value = 0;
        std::memcpy(&value, locked.pBits, sizeof(value));
        // The alpha is the top byte, so 0x80FFFFFF gives 128 and the range is 0 to 255.
        alpha = static_cast<int32_t>(value >> 24);
    } else {
        uint16_t value = 0;
        std::memcpy(&value, locked.pBits, sizeof(value));
        // A 16-bit texel keeps its alpha in the top four bits, so the range is 0 to 15: 0xF000
        // gives 15.
        alpha = static_cast<int32_t>(value >> 12);
    }
    texture->UnlockRect(0);
    return alpha;
}

// Releases what load_image_pixels holds on any road.
struct image_load_state {
    ID3DXBuffer* file_data = nullptr;
    IDirect3DSurface9* surface = nullptr;
    // Deleting the copy constructor removes the implicit default one, so it is asked for here.
    image_load_state() = default;
    image_load_state(const image_load_state&) = delete;
    image_load_state& operator=(const image_load_state&) = delete;
    ~image_load_state()
    {
        release_and_clear(file_data);
        release_and_clear(surface);
    }
};

}  // namespace

// Types 3 and 5 can be created, as a render target and a lockable sprite; another type or a null
// name gives 0.
media_handle create_drawable_sprite(const char* name, uint32_t width, uint32_t height, uint32_t type)
{
    if (!name)
        return 0;
    if (type == 3) {
        const render_target_sprite_params params = render_target_params_for(name, width, height);
        // The parameters go in by address and live in this block, so they must be read before the
        // call returns. The same holds for the size below.
        return find_or_create_media(render_target_sprite_media_type, name, reinterpret_cast<uintptr_t>(&params));
    }
    if (type == 5) {
        const lockable_sprite_size size = {static_cast<int32_t>(width), static_cast<int32_t>(height)};
        // Sizes above the int32 range arrive negative and make no texture.
        return find_or_create_media(lockable_sprite_media_type, name, reinterpret_cast<uintptr_t>(&size));
    }
    return 0;
}

// *out is written only on success; a failed query leaves the host's record as it was.
bool read_sprite_info(const char* name, sprite_info* out, uint32_t image_type)
{
    if (!out)
        return false;
    sprite_t* sprite = open_named_sprite(name, image_type);
    if (!sprite)
        return false;
    *out = make_sprite_info(sprite->get_frame_count(), sprite->get_frame_interval(), sprite->get_canvas_size(),
                            sprite->get_anchor(), sprite->get_info_word());
    return true;
}

// Fills two pairs, x before y. The frame number is checked against the count before the frame is
// fetched, and neither output is touched on failure.
bool read_frame_info(const char* name, int32_t frame, int32_t* offset_out, int32_t* size_out, uint32_t image_type)
{
    if (!offset_out || !size_out)
        return false;
    sprite_t* sprite = open_named_sprite(name, image_type);
    if (!sprite || !frame_in_range(sprite, frame))
        return false;
    sprite_frame_t* found = frame_of(sprite, static_cast<uint32_t>(frame));
    if (!found)
        return false;
    const int32_t* offset = found->get_offset();
    const int32_t* size = found->get_size();
    offset_out[0] = offset[0];
    offset_out[1] = offset[1];
    size_out[0] = size[0];
    size_out[1] = size[1];
    return true;
}

int32_t read_pixel_alpha(const char* name, int32_t frame, int32_t x, int32_t y, uint32_t image_type)
{
    sprite_t* sprite = open_named_sprite(name, image_type);
    if (!sprite || !frame_in_range(sprite, frame))
        return 0;
    sprite_frame_t* found = frame_of(sprite, static_cast<uint32_t>(frame));
    if (!found)
        return 0;
    const int32_t* offset = found->get_offset();
    const int32_t* texture_size = found->get_texture_size();
    // The subtraction is done in 64 bits so that extreme coordinates cannot overflow. With an
    // offset of 30, x = 50 reads texel column 20 and x = 29 gives -1, which is outside.
    const int64_t u = int64_t(x) - offset[0];
    const int64_t v = int64_t(y) - offset[1];
    if (u < 0 || v < 0 || u >= texture_size[0] || v >= texture_size[1])
        return 0;
    // Pictures count as solid within their texture's bounds: the answer is 255 without reading a
    // texel.
    if (image_type != picture_image_sprite_file)
        return 255;
    IDirect3DTexture9* texture = found->get_texture();
    if (!texture)
        return 0;
    return texel_alpha(texture, static_cast<int32_t>(u), static_cast<int32_t>(v));
}

// Resolves the target, stores it for the next call, and passes the records to the model or the
// picture branch. Other kinds are dropped before any look-up.
void draw_into_sprite(int32_t count, const void* items, uint32_t kind_and_flags, const char* name,
                      media_handle handle, media_handle* cached_handle)
{
    if (count == 0 || !items)
        return;
    const uint32_t kind = kind_and_flags & 0xFFFFu;
    if (kind != primitive_kind_picture && kind != primitive_kind_model)
        return;
    const media_handle target = find_target(name, handle, cached_handle);
    if (target == 0)
        return;
    // With the handle stored, the host's next call can skip the search by name. It is stored even
    // if the drawing below comes to nothing.
    if (cached_handle)
        *cached_handle = target;
    sprite_frame_t* frame = frame_of(acquire_sprite(target), 0);
    if (!frame)
        return;
    // Only render-target sprites have that type: the downcast is exact.
    auto* sprite = static_cast<render_target_sprite_media_t*>(static_cast<render_target_sprite_frame_t*>(frame));
    if (kind == primitive_kind_model)
        draw_models_into(sprite, count, items, kind_and_flags);
    else
        draw_pictures_into(sprite, count, items, kind_and_flags);
}

void clear_render_target_sprite(media_handle handle)
{
    // The handle comes from the host, and this check is what makes the downcast below valid.
    if (handle == 0 || !is_type(handle, render_target_sprite_media_type))
        return;
    sprite_frame_t* frame = frame_of(acquire_sprite(handle), 0);
    if (!frame)
        return;
    auto* sprite = static_cast<render_target_sprite_media_t*>(static_cast<render_target_sprite_frame_t*>(frame));
    IDirect3DTexture9* texture = sprite->get_texture();
    surface_reference level(level_zero(texture));
    if (!level.surface)
        return;
    sprite->discard_backup();
    // Fills the whole texture level with zero in all channels, alpha included. It acts on the
    // device at once and not through the render queue.
    current_gpu->color_fill(level.surface, nullptr, 0);
}

// On success the sprite stays locked until unlock_lockable_sprite is called with the same name.
// *out is filled only then.
void* lock_lockable_sprite(const char* name, sprite_lock_info* out)
{
    if (!out)
        return nullptr;
    lockable_sprite_frame_t* frame = find_lockable_frame(name);
    if (!frame)
        return nullptr;
    int32_t pitch = 0;
    // Rows must be stepped by this pitch, which can be larger than the width times the pixel size.
    void* bits = frame->lock(&pitch);
    if (!bits)
        return nullptr;
    const int32_t* size = frame->get_size();
    *out = {static_cast<uint32_t>(size[0]), static_cast<uint32_t>(size[1]), pitch,
            lock_pixel_format_of(lockable_sprite_format), bits};
    return bits;
}

void unlock_lockable_sprite(const char* name)
{
    if (lockable_sprite_frame_t* frame = find_lockable_frame(name))
        frame->unlock();
}

// Reads the file through the host, checks the size in its header, decodes it to a system-memory
// surface and copies the rows into one malloc block. The caller owns the block and releases it
// with std::free.
loaded_image* load_image_pixels(const char* file_name)
{
    if (!file_name || !g_OpenFile || !current_gpu)
        return nullptr;
    image_load_state state;
    host_file* file = g_OpenFile(file_name, 0, 0);
    if (!file)
        return nullptr;
    const bool read = read_file_to_buffer(file, &state.file_data);
    // Closed before the result is tested, so a failed read does not leave the file open.
    file->close();
    if (!read)
        return nullptr;
    // Reads just the image's description, so the limits below are applied before the pixels are
    // decoded.
    D3DXIMAGE_INFO info = {};
    if (FAILED(D3DXGetImageInfoFromFileInMemory(state.file_data->GetBufferPointer(),
                                                state.file_data->GetBufferSize(), &info)))
        return nullptr;
    const uint32_t width = info.Width;
    const uint32_t height = info.Height;
    // No image this large decodes; refused before any surface or block.
    if (width == 0 || height == 0 || width > max_image_side || height > max_image_side ||
        uint64_t(width) * height > max_image_pixels)
        return nullptr;
    // Two bytes a pixel after the header, so a 100 x 50 image adds 10000 bytes. The sum is 64-bit;
    // the test below matters where size_t has 32 bits.
    const uint64_t block_bytes = loaded_image_header_bytes + uint64_t(width) * height * 2;
    if (block_bytes > SIZE_MAX)
        return nullptr;
    if (lockable_sprite_format == D3DFMT_UNKNOWN ||
        !current_gpu->create_offscreen_plain_surface(width, height, lockable_sprite_format, D3DPOOL_SYSTEMMEM,
                                                     &state.surface)) {
        state.surface = nullptr;
        return nullptr;
    }
    // The same rectangle serves as source and destination, and with no filter the pixels are
    // copied one to one, without scaling.
    const RECT whole = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    if (FAILED(D3DXLoadSurfaceFromFileInMemory(state.surface, nullptr, &whole, state.file_data->GetBufferPointer(),
                                               state.file_data->GetBufferSize(), &whole, D3DX_FILTER_NONE, 0,
                                               nullptr)))
        return nullptr;
    // The file's bytes are no longer needed, so they go before the result block is allocated and
    // the two do not take up memory together.
    release_and_clear(state.file_data);
    auto* image = static_cast<loaded_image*>(std::malloc(static_cast<size_t>(block_bytes)));
    if (!image)
        return nullptr;
    image->width = width;
    image->height = height;
    D3DLOCKED_RECT locked = {};
    // The state object does not own the malloc block, so this failure has to free it by hand.
    if (FAILED(state.surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        std::free(image);
        return nullptr;
    }
    uint8_t* rows = reinterpret_cast<uint8_t*>(image) + loaded_image_header_bytes;
    const size_t row_bytes = size_t(width) * 2;
    // Rows are copied one by one because the surface may pad them: a 101-pixel row has 202 bytes,
    // while its pitch may be 204. The result has no padding.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(rows + y * row_bytes, static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                    row_bytes);
    state.surface->UnlockRect();
    return image;
}
