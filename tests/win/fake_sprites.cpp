/*
 * Registers a media type that builds sprites from descriptions a test stores under a name. The
 * media copies its description in read, and finish counts the load, builds the sprite with its
 * frames and then makes their textures, dropping everything if one fails. Drawing code reaches a
 * frame through get_frame, which can hold it back for a set number of requests, and then reads the
 * geometry that the frame worked out in its constructor. The creation and load counters are
 * separate maps, so a test can tell a repeated look-up from a repeated load.
 */
#include "tests/win/fake_sprites.h"

#include <memory>

#include "device/device_layer.h"
#include "device/gpu.h"
#include "media/media_table.h"
#include "sprite_font/sprite.h"

std::map<std::string, fake_sprite_description> fake_sprite_descriptions;
std::map<std::string, int> fake_sprite_creations;
std::map<std::string, int> fake_sprite_loads;

namespace {

class fake_frame final : public sprite_frame_t {
public:
    fake_frame(const fake_frame_description& f, const fake_sprite_description& sprite) : description_(f)
    {
        size_[0] = f.width;
        size_[1] = f.height;
        offset_[0] = f.offset_x;
        offset_[1] = f.offset_y;
        texture_size_[0] = f.texture_width > 0 ? f.texture_width : f.width;
        texture_size_[1] = f.texture_height > 0 ? f.texture_height : f.height;
        // A frame 16 wide in a texture 64 wide gets an extent of 0.25, which keeps the padding out
        // of the drawn quad.
        uv_extent_[0] = float(f.width) / float(texture_size_[0]);
        uv_extent_[1] = float(f.height) / float(texture_size_[1]);
        full_canvas_ = f.offset_x == 0 && f.offset_y == 0 && f.width == sprite.canvas_width &&
                       f.height == sprite.canvas_height;
        // Each frame corner as bilinear weights of the canvas corners TL,
        // TR, BR, BL.
        const float u[4] = {float(f.offset_x), float(f.offset_x + f.width), float(f.offset_x + f.width),
                            float(f.offset_x)};
        const float v[4] = {float(f.offset_y), float(f.offset_y), float(f.offset_y + f.height),
                            float(f.offset_y + f.height)};
        for (int r = 0; r < 4; ++r) {
            // Row r holds the four weights of one frame corner, and they add up to 1. An 8 x 8
            // frame at 4, 4 of a 16 x 16 canvas has s = t = 0.25 at its top-left, giving 0.5625,
            // 0.1875, 0.0625, 0.1875. A canvas side of 0 would divide by zero.
            const float s = u[r] / float(sprite.canvas_width), t = v[r] / float(sprite.canvas_height);
            placement_[4 * r + 0] = (1 - s) * (1 - t);
            placement_[4 * r + 1] = s * (1 - t);
            placement_[4 * r + 2] = s * t;
            placement_[4 * r + 3] = (1 - s) * t;
        }
        pending_ = f.pending_requests;
    }
    ~fake_frame()
    {
        if (texture_)
            texture_->Release();
    }

    bool make_texture()
    {
        // This counts as success: the frame is still handed out, and its get_texture gives null.
        if (description_.no_texture)
            return true;
        if (!current_gpu->create_texture(texture_size_[0], texture_size_[1], 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         &texture_))
            return false;
        D3DLOCKED_RECT locked;
        if (FAILED(texture_->LockRect(0, &locked, nullptr, 0)))
            return false;
        for (int32_t y = 0; y < texture_size_[1]; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (int32_t x = 0; x < texture_size_[0]; ++x) {
                uint32_t texel = 0;
                // Padding right of and below the frame stays transparent black. A non-empty pixel
                // list must hold width * height entries, since it is indexed without a check.
                if (x < description_.width && y < description_.height)
                    texel = description_.pixels.empty() ? 0xFFFFFFFFu
                                                        : description_.pixels[size_t(y) * description_.width + x];
                row[x] = texel;
            }
        }
        texture_->UnlockRect(0);
        return true;
    }

    // Without waiting: "on its way" for the first few requests.
    bool ready(bool wait)
    {
        // With 2 pending requests, two calls without waiting fail and the third succeeds. A
        // waiting call clears what is left, so later calls succeed at once.
        if (wait || pending_ <= 0) {
            pending_ = 0;
            return true;
        }
        --pending_;
        return false;
    }

    const int32_t* get_size() override { return size_; }
    const int32_t* get_offset() override { return offset_; }
    const float* get_placement() override { return placement_; }
    bool is_full_canvas() override { return full_canvas_; }
    const int32_t* get_texture_size() override { return texture_size_; }
    IDirect3DTexture9* get_texture() override { return texture_; }
    const float* get_uv_extent() override { return uv_extent_; }

private:
    fake_frame_description description_;
    int32_t size_[2], offset_[2], texture_size_[2];
    float placement_[16];
    bool full_canvas_;
    float uv_extent_[2];
    int pending_ = 0;
    IDirect3DTexture9* texture_ = nullptr;
};

class fake_sprite final : public sprite_t {
public:
    explicit fake_sprite(const fake_sprite_description& description) : description_(description)
    {
        canvas_[0] = description.canvas_width;
        canvas_[1] = description.canvas_height;
        anchor_[0] = description.anchor_x;
        anchor_[1] = description.anchor_y;
        for (const fake_frame_description& frame : description.frames)
            frames_.push_back(std::make_unique<fake_frame>(frame, description));
    }

    // Kept apart from the constructor so that a failure can be returned. It stops at the first
    // frame that fails, and the media then unloads the whole sprite.
    bool make_textures()
    {
        for (auto& frame : frames_)
            if (!frame->make_texture())
                return false;
        return true;
    }

    uint32_t get_info_word() override { return 0; }
    float get_frame_interval() override { return 100.0f; }
    const int32_t* get_canvas_size() override { return canvas_; }
    const int32_t* get_anchor() override { return anchor_; }
    uint32_t get_frame_count() override
    {
        return description_.frame_count != 0 ? description_.frame_count : static_cast<uint32_t>(frames_.size());
    }
    bool get_frame(uint32_t index, bool wait, sprite_frame_t** out) override
    {
        // The empty test also protects the size() - 1 below, which would wrap around without
        // frames.
        if (index >= get_frame_count() || frames_.empty())
            return false;
        // With 3 frames listed and a frame_count of 10, index 7 gives frame 2. Indices that share
        // a frame share its pending count as well.
        fake_frame* frame = frames_[index < frames_.size() ? index : frames_.size() - 1].get();
        // On this and the earlier failure the out pointer is left as the caller set it.
        if (!frame->ready(wait))
            return false;
        *out = frame;
        return true;
    }

private:
    fake_sprite_description description_;
    int32_t canvas_[2], anchor_[2];
    std::vector<std::unique_ptr<fake_frame>> frames_;
};

class fake_sprite_media final : public media_t {
public:
    explicit fake_sprite_media(const char* name) : name_(name) {}

    // The description is taken on the loader thread as a file would be read; the
    // textures are made on the main thread.
    void read() override
    {
        const auto found = fake_sprite_descriptions.find(name_);
        if (found != fake_sprite_descriptions.end())
            description_ = std::make_unique<fake_sprite_description>(found->second);
    }
    void parse() override {}
    void create_device_objects() override {}
    void finish() override
    {
        // Counted before the description is checked, so loading an unknown name shows up too.
        ++fake_sprite_loads[name_];
        if (!description_)
            return;
        sprite_ = std::make_unique<fake_sprite>(*description_);
        if (!sprite_->make_textures())
            unload();
    }
    void unload() override
    {
        sprite_.reset();
        description_.reset();
    }
    void destroy() override { delete this; }
    // Converted to sprite_t first, since the caller gets a bare pointer and casts it back to that
    // base.
    void* get_interface() override { return sprite_ ? static_cast<sprite_t*>(sprite_.get()) : nullptr; }
    void on_device_lost() override {}

private:
    std::string name_;
    std::unique_ptr<fake_sprite_description> description_;
    std::unique_ptr<fake_sprite> sprite_;
};

media_t* create_fake_sprite_media(const char* name, uintptr_t)
{
    ++fake_sprite_creations[name];
    return new fake_sprite_media(name);
}

}  // namespace

uint32_t register_fake_sprite_type()
{
    return register_media_type(return_true, create_fake_sprite_media, do_nothing);
}

std::vector<uint32_t> solid_pixels(int32_t width, int32_t height, uint32_t colour)
{
    // The factors are widened before they are multiplied, so the product is not formed in 32-bit
    // signed arithmetic.
    return std::vector<uint32_t>(size_t(width) * size_t(height), colour);
}
