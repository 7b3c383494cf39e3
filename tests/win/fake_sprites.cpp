#include "tests/win/fake_sprites.h"

#include <memory>

#include "device/device_layer.h"
#include "device/gpu.h"
#include "media/media_table.h"
#include "sprite_font/sprite.h"

std::map<std::string, fake_sprite_spec> fake_sprite_specs;
std::map<std::string, int> fake_sprite_creations;
std::map<std::string, int> fake_sprite_loads;

namespace {

class fake_frame final : public sprite_frame_t {
public:
    fake_frame(const fake_frame_spec& spec, const fake_sprite_spec& sprite) : spec_(spec)
    {
        size_[0] = spec.width;
        size_[1] = spec.height;
        offset_[0] = spec.offset_x;
        offset_[1] = spec.offset_y;
        texture_size_[0] = spec.texture_width > 0 ? spec.texture_width : spec.width;
        texture_size_[1] = spec.texture_height > 0 ? spec.texture_height : spec.height;
        uv_extent_[0] = float(spec.width) / float(texture_size_[0]);
        uv_extent_[1] = float(spec.height) / float(texture_size_[1]);
        full_canvas_ = spec.offset_x == 0 && spec.offset_y == 0 && spec.width == sprite.canvas_width &&
                       spec.height == sprite.canvas_height;
        // Each frame corner as bilinear weights of the canvas corners TL,
        // TR, BR, BL.
        const float u[4] = {float(spec.offset_x), float(spec.offset_x + spec.width),
                            float(spec.offset_x + spec.width), float(spec.offset_x)};
        const float v[4] = {float(spec.offset_y), float(spec.offset_y), float(spec.offset_y + spec.height),
                            float(spec.offset_y + spec.height)};
        for (int r = 0; r < 4; ++r) {
            const float s = u[r] / float(sprite.canvas_width), t = v[r] / float(sprite.canvas_height);
            placement_[4 * r + 0] = (1 - s) * (1 - t);
            placement_[4 * r + 1] = s * (1 - t);
            placement_[4 * r + 2] = s * t;
            placement_[4 * r + 3] = (1 - s) * t;
        }
        pending_ = spec.pending_requests;
    }
    ~fake_frame()
    {
        if (texture_)
            texture_->Release();
    }

    bool make_texture()
    {
        if (spec_.no_texture)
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
                if (x < spec_.width && y < spec_.height)
                    texel = spec_.pixels.empty() ? 0xFFFFFFFFu : spec_.pixels[size_t(y) * spec_.width + x];
                row[x] = texel;
            }
        }
        texture_->UnlockRect(0);
        return true;
    }

    // Without waiting: "on its way" for the first few requests.
    bool ready(bool wait)
    {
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
    fake_frame_spec spec_;
    int32_t size_[2], offset_[2], texture_size_[2];
    float placement_[16];
    bool full_canvas_;
    float uv_extent_[2];
    int pending_ = 0;
    IDirect3DTexture9* texture_ = nullptr;
};

class fake_sprite final : public sprite_t {
public:
    explicit fake_sprite(const fake_sprite_spec& spec) : spec_(spec)
    {
        canvas_[0] = spec.canvas_width;
        canvas_[1] = spec.canvas_height;
        anchor_[0] = spec.anchor_x;
        anchor_[1] = spec.anchor_y;
        for (const fake_frame_spec& frame : spec.frames)
            frames_.push_back(std::make_unique<fake_frame>(frame, spec));
    }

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
        return spec_.frame_count != 0 ? spec_.frame_count : static_cast<uint32_t>(frames_.size());
    }
    bool get_frame(uint32_t index, bool wait, sprite_frame_t** out) override
    {
        if (index >= get_frame_count() || frames_.empty())
            return false;
        fake_frame* frame = frames_[index < frames_.size() ? index : frames_.size() - 1].get();
        if (!frame->ready(wait))
            return false;
        *out = frame;
        return true;
    }

private:
    fake_sprite_spec spec_;
    int32_t canvas_[2], anchor_[2];
    std::vector<std::unique_ptr<fake_frame>> frames_;
};

class fake_sprite_media final : public media_t {
public:
    explicit fake_sprite_media(const char* name) : name_(name) {}

    // The spec is taken on the loader thread as a file would be read; the
    // textures are made on the main thread.
    void read() override
    {
        const auto found = fake_sprite_specs.find(name_);
        if (found != fake_sprite_specs.end())
            spec_ = std::make_unique<fake_sprite_spec>(found->second);
    }
    void parse() override {}
    void create_device_objects() override {}
    void finish() override
    {
        ++fake_sprite_loads[name_];
        if (!spec_)
            return;
        sprite_ = std::make_unique<fake_sprite>(*spec_);
        if (!sprite_->make_textures())
            unload();
    }
    void unload() override
    {
        sprite_.reset();
        spec_.reset();
    }
    void destroy() override { delete this; }
    void* get_interface() override { return sprite_ ? static_cast<sprite_t*>(sprite_.get()) : nullptr; }
    void on_device_lost() override {}

private:
    std::string name_;
    std::unique_ptr<fake_sprite_spec> spec_;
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
    return std::vector<uint32_t>(size_t(width) * size_t(height), colour);
}
