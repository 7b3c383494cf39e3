// Sprite files and pictures through the media table, on Wine's real
// Direct3D behind the Direct3D double (which rewrites the adapter's
// capabilities where a test needs another kind of card). Files go through
// the reference host library; texture pixels are read back by locking the
// managed textures.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/frame_clock.h"
#include "base/host_file_access.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "device/texture_formats.h"
#include "host/engine/packed_file_format.h"
#include "media/loader.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "platform/function_cast.h"
#include "platform/image/dxt_block.h"
#include "platform/image/surface_dxt.h"
#include "shell/shell_object.h"
#include "sprite_font/sprite.h"
#include "sprite_font/sprite_frame_media.h"
#include "sprite_font/sprite_media.h"
#include "tests/support/test_media.h"
#include "tests/win/direct3d_double.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"
#include "tools/image_fixtures.h"
#include "tools/sprite_fixtures.h"

namespace {

typedef std::vector<uint8_t> bytes;

// Writes the low 16 bits, low byte first, and drops the rest; at + 1 must lie inside b. For
// example 0x1234 is stored as 34 12.
void put16(bytes& b, size_t at, uint32_t value)
{
    b[at] = static_cast<uint8_t>(value);
    b[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Low half first, so 0x10000 is stored as 00 00 01 00. The four bytes from at must already exist.
void put32(bytes& b, size_t at, uint32_t value)
{
    put16(b, at, value & 0xFFFF);
    put16(b, at + 2, value >> 16);
}

// The texels of the top-left width x height of level 0, as 32- or 16-bit
// values.
std::vector<uint32_t> read_texels(IDirect3DTexture9* texture, uint32_t width, uint32_t height, uint32_t texel_bytes)
{
    std::vector<uint32_t> out;
    D3DLOCKED_RECT locked;
    // On failure the result is empty, so callers compare its size with the expected one before
    // they index it.
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
        ADD_FAILURE() << "the texture does not lock";
        return out;
    }
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Cleared first because a 16-bit texel fills just the low two bytes. Rows are found by
            // the locked pitch, which may be larger than width times texel size.
            uint32_t value = 0;
            std::memcpy(&value, static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + x * texel_bytes,
                        texel_bytes);
            out.push_back(value);
        }
    texture->UnlockRect(0);
    return out;
}

// A DXT texture's top-left width x height, decoded back to A8R8G8B8.
std::vector<uint32_t> read_dxt_texels(IDirect3DTexture9* texture, D3DFORMAT format, uint32_t width, uint32_t height)
{
    // Sized before the lock, unlike in read_texels: if the lock fails the caller gets width x
    // height zeros, and the recorded failure tells why.
    std::vector<uint32_t> out(size_t(width) * height);
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
        ADD_FAILURE() << "the texture does not lock";
        return out;
    }
    // Steps through 4 x 4 blocks. For a compressed texture the pitch is the size of one row of
    // blocks, so texel row 8 begins at by / 4 = 2 pitches.
    for (uint32_t by = 0; by < height; by += 4)
        for (uint32_t bx = 0; bx < width; bx += 4) {
            uint32_t block[16];
            decode_dxt_block(format,
                             static_cast<const uint8_t*>(locked.pBits) + size_t(by / 4) * locked.Pitch +
                                 size_t(bx / 4) * dxt_block_bytes(format),
                             block);
            // Texel i sits at column i % 4 and row i / 4 of its block. The bounds test cuts off
            // the padding: at width 6 the second block starts at bx = 4, and its columns 2 and 3
            // are dropped.
            for (uint32_t i = 0; i < 16; ++i)
                if (bx + i % 4 < width && by + i / 4 < height)
                    out[size_t(by + i / 4) * width + bx + i % 4] = block[i];
        }
    texture->UnlockRect(0);
    return out;
}

D3DFORMAT format_of(IDirect3DTexture9* texture)
{
    D3DSURFACE_DESC description = {};
    texture->GetLevelDesc(0, &description);
    return description.Format;
}

// For an A8R8G8B8 value, shift 24 gives alpha, 16 red, 8 green and 0 blue. Texels of a swapped
// format must go through as_argb first.
uint32_t channel(uint32_t argb, int shift)
{
    return (argb >> shift) & 0xFF;
}

// Formats that rank equal may be taken for each other: red and blue swap.
uint32_t as_argb(uint32_t texel, D3DFORMAT format)
{
    // Alpha and green keep their places while the outer two colour bytes trade theirs: 0xFF112233
    // becomes 0xFF332211.
    if (format == D3DFMT_A8B8G8R8 || format == D3DFMT_X8B8G8R8)
        return (texel & 0xFF00FF00u) | (texel & 0xFF) << 16 | ((texel >> 16) & 0xFF);
    return texel;
}

// Runs the shell against a temporary host folder and the Direct3D double. A test writes its files,
// sets script if it needs another adapter, and then calls start(), since both the configuration
// and the adapter are taken up when the shell initializes. It may call start() again to compare
// two configurations.
class sprite_media : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = settings_block();
        ASSERT_TRUE(root.ready());
        win32.get_proc_address = get_proc_address_through_double;
        // The hook looks at script when it runs, not when it is installed, so a test can set or
        // clear script after SetUp and the next device sees the change.
        prepare_direct3d_double = [this](direct3d_double& d3d) {
            if (script)
                script(d3d.script);
        };
    }
    void TearDown() override
    {
        // The shell goes down while the fixture is still whole. The hook is cleared because it
        // captures this and must not outlive the test.
        the_shell.shutdown();
        prepare_direct3d_double = nullptr;
    }

    // config is pasted between the section header and the default line, so each setting in it must
    // end in a newline. Without that the default would join the test's last setting.
    void start(const std::string& config)
    {
        // Ends the shell of an earlier start() in the same test. Sprites, frames and handles taken
        // before this call belong to the old run and must be acquired again.
        the_shell.shutdown();
        // The first occurrence of a key wins: the test's own come first.
        folder.write("config.ini", "[Client]\n" + config + "use_compressed_texture_format=0\n");
        // The formats are chosen once per process; each test starts as a new
        // process would.
        texture_formats_chosen = false;
        // A failed assertion here leaves start() but not the test that called it, so tests still
        // check the pointers they get afterwards.
        ASSERT_TRUE(CreateVistalShell()->initialize(window.handle(), 64, 64, false));
        // The loader thread makes textures too; the double's log is for one
        // thread.
        if (direct3d_double* d3d = direct3d_double::latest())
            d3d->script.device.record_calls = false;
    }

    // Acquires without waiting until the content is there, within a bound.
    void* acquire_eventually(media_handle handle)
    {
        void* out = nullptr;
        // 2000 tries with 5 ms between them give the loader about ten seconds. True means that
        // loading has ended, not that it worked: a rejected file ends the loop with null, which
        // the caller must check.
        for (int attempt = 0; attempt < 2000; ++attempt) {
            if (acquire_media(handle, false, &out))
                return out;
            Sleep(5);
        }
        ADD_FAILURE() << "the loader never finished the media";
        return nullptr;
    }

    sprite_t* acquire_sprite(const char* name, uint32_t type)
    {
        // Starts as a non-null value, so a null result can only be one that the acquisition wrote.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_TRUE(acquire_media(find_or_create_media(type, name, 0), true, &out)) << "a waiting acquisition loads";
        return static_cast<sprite_t*>(out);
    }

    // Checks every frame of the sample sprite against the generator's pixels.
    void expect_sample_frames(sprite_t* sprite, bool bits32, const char* what)
    {
        // The expected values come from the same generator that built the files, so this fits just
        // sprites made from the unchanged sample fixture. The assertions return from this helper
        // alone.
        const sprite_fixture fixture = sample_sprite_fixture();
        ASSERT_EQ(sprite->get_frame_count(), fixture.frames.size()) << what;
        for (uint32_t k = 0; k < fixture.frames.size(); ++k) {
            const sprite_fixture_frame& expected = fixture.frames[k];
            sprite_frame_t* frame = nullptr;
            ASSERT_TRUE(sprite->get_frame(k, true, &frame)) << what << ", frame " << k;
            ASSERT_NE(frame, nullptr) << what << ", frame " << k;
            EXPECT_EQ(frame->get_size()[0], expected.width) << what;
            EXPECT_EQ(frame->get_size()[1], expected.height) << what;
            EXPECT_EQ(frame->get_offset()[0], expected.x) << what;
            EXPECT_EQ(frame->get_offset()[1], expected.y) << what;
            // In the sample, frame 0 is the one that covers the whole canvas; the others must not
            // claim to.
            EXPECT_EQ(frame->is_full_canvas(), k == 0) << what << ", frame " << k;
            IDirect3DTexture9* texture = frame->get_texture();
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(format_of(texture), bits32 ? D3DFMT_A8R8G8B8 : D3DFMT_A4R4G4B4) << what;
            EXPECT_EQ(texture->GetLevelCount(), 1u);
            D3DSURFACE_DESC description = {};
            texture->GetLevelDesc(0, &description);
            EXPECT_EQ(description.Pool, D3DPOOL_MANAGED);
            EXPECT_EQ(int32_t(description.Width), frame->get_texture_size()[0]);
            EXPECT_EQ(int32_t(description.Height), frame->get_texture_size()[1]);
            // The texture may be larger than the frame, so the extent is the used share of it: a
            // frame 32 wide in a texture 64 wide would give 0.5.
            EXPECT_FLOAT_EQ(frame->get_uv_extent()[0], float(expected.width) / float(description.Width));
            EXPECT_FLOAT_EQ(frame->get_uv_extent()[1], float(expected.height) / float(description.Height));
            // Reads the frame's own area and leaves out any padding to the right and below, whose
            // content is not checked.
            const std::vector<uint32_t> got = read_texels(texture, expected.width, expected.height, bits32 ? 4 : 2);
            const std::vector<uint32_t> want = expected_sprite_pixels(fixture, k, bits32);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], want[i]) << what << ", frame " << k << ", texel " << i % expected.width << ", "
                                           << i / expected.width;
        }
    }

    std::function<void(direct3d_script&)> script;
    seam_guard guard;
    host_root root;
    // Refers into root, so it must stay declared after it: members are initialized in the order of
    // declaration. For the same reason guard, declared ahead of root and the window, is destroyed
    // after both.
    temp_folder& folder = root.folder;
    test_window window{64, 64, false};
};

// Both containers hold the same sprite, so one set of expectations serves all four combinations of
// container and colour depth. A difference between them then points at the reader of one container
// or at the conversion of one depth.
TEST_F(sprite_media, whole_and_packed_sprite_files_load_in_both_depths)
{
    const sprite_fixture fixture = sample_sprite_fixture();
    folder.write("whole.spr", build_whole_sprite_file(fixture));
    folder.write("packed.spr", build_packed_sprite_file(fixture));
    for (int bits32 : {1, 0}) {
        start("enable_background_loader=0\nenable_32bits_color=" + std::to_string(bits32) + "\n");
        ASSERT_NE(sprite_media_type, 0u);
        for (const char* name : {"whole.spr", "packed.spr"}) {
            const std::string what = std::string(name) + (bits32 ? ", 32-bit" : ", 16-bit");
            sprite_t* sprite = acquire_sprite(name, sprite_media_type);
            ASSERT_NE(sprite, nullptr) << what;
            EXPECT_EQ(sprite->get_info_word(), 0x1234u);
            EXPECT_FLOAT_EQ(sprite->get_frame_interval(), 120.0f);
            EXPECT_EQ(sprite->get_canvas_size()[0], 64);
            EXPECT_EQ(sprite->get_canvas_size()[1], 32);
            EXPECT_EQ(sprite->get_anchor()[0], 32);
            EXPECT_EQ(sprite->get_anchor()[1], 30);
            expect_sample_frames(sprite, bits32 != 0, what.c_str());
            // An address that is neither null nor a real frame, which tells "left alone" from "set
            // to null".
            sprite_frame_t* untouched = reinterpret_cast<sprite_frame_t*>(0x40);
            EXPECT_FALSE(sprite->get_frame(4, true, &untouched)) << what;
            // The largest index is -1 when taken as signed and would then pass a check against the
            // count of 4, so this holds the range check to unsigned comparison.
            EXPECT_FALSE(sprite->get_frame(0xFFFFFFFFu, false, &untouched)) << what;
            EXPECT_EQ(untouched, reinterpret_cast<sprite_frame_t*>(0x40)) << "past the count *out stays";
        }
    }
}

TEST_F(sprite_media, frames_decode_lazily_through_the_loader_or_at_once_when_waited_for)
{
    folder.write("lazy.spr", build_packed_sprite_file(sample_sprite_fixture()));
    // The loader thread creates textures as well as the calling thread, hence the multithreaded
    // device along with the background loader.
    start("enable_background_loader=1\nenable_multithreaded_d3d=1\nenable_32bits_color=1\n");
    ASSERT_NE(loader, nullptr);
    const media_handle handle = find_or_create_media(sprite_media_type, "lazy.spr", 0);
    auto* sprite = static_cast<sprite_t*>(acquire_eventually(handle));
    ASSERT_NE(sprite, nullptr);
    // Goes behind the interface to the media object, because asking through get_frame would itself
    // start the decoding that must not have happened yet.
    auto* media = static_cast<sprite_media_t*>(media_table[handle].media);
    ASSERT_EQ(media->frames.size(), 4u);
    for (sprite_frame_media_t* frame : media->frames) {
        EXPECT_EQ(frame->state, task_state_idle) << "the sprite's load decodes no frame";
        EXPECT_EQ(frame->texture, nullptr);
    }

    sprite_frame_t* frame = reinterpret_cast<sprite_frame_t*>(0x40);
    EXPECT_FALSE(sprite->get_frame(2, false, &frame)) << "without waiting the frame goes to the loader";
    EXPECT_EQ(media->frames[2]->state, task_state_queued);
    EXPECT_EQ(frame, reinterpret_cast<sprite_frame_t*>(0x40));

    ASSERT_TRUE(sprite->get_frame(1, true, &frame)) << "waiting decodes on the calling thread";
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(media->frames[1]->state, task_state_ready);
    EXPECT_EQ(frame->get_size()[0], 32);
    EXPECT_EQ(media->frames[0]->state, task_state_idle) << "frames nobody asked for stay idle";

    // Cleared because it still points to frame 1, which would satisfy the check below without
    // frame 2 ever arriving. The loop ends as soon as loading ends, or after about ten seconds.
    frame = nullptr;
    for (int attempt = 0; attempt < 2000 && !sprite->get_frame(2, false, &frame); ++attempt)
        Sleep(5);
    ASSERT_NE(frame, nullptr) << "the queued frame arrives";
    EXPECT_EQ(frame->get_size()[0], 300);
    EXPECT_EQ(frame->get_offset()[0], -4) << "x is signed";
}

// Four files with one fault or none, loaded on an adapter that refuses frame 2. In each file the
// remaining frames must still load, which shows that a failure stays with its frame and does not
// spoil the sprite.
TEST_F(sprite_media, a_frame_that_cannot_load_fails_alone)
{
    const sprite_fixture fixture = sample_sprite_fixture();
    // Frame 1's range moved past the end of the file.
    bytes outside = build_whole_sprite_file(fixture);
    put32(outside, 800 + 8, 0x10000);
    folder.write("outside.spr", outside);
    // Frame 0's packed item one byte longer than its index says.
    std::vector<bytes> items = packed_sprite_items(fixture);
    // Two items come before the frames, so frame k is item k + 2.
    items[0 + 2].push_back(0);
    folder.write("sized.spr", build_packed_file(items));
    // Without item 1 nothing is size-checked (frame 0's surplus byte is
    // taken), and frame 3, whose item is missing, has nothing to read.
    items[1].clear();
    items.pop_back();
    folder.write("no_index.spr", build_packed_file(items));
    folder.write("whole.spr", build_whole_sprite_file(fixture));
    // An adapter whose largest texture is 256 wide cannot hold the 300-wide
    // frame 2, in any of the files.
    script = [](direct3d_script& s) { s.adapters[0].caps.max_texture_width = 256; };
    start("enable_background_loader=0\nenable_32bits_color=1\n");
    struct expectation {
        const char* name;
        int failing;
    };
    for (const expectation& e : {expectation{"outside.spr", 1}, expectation{"sized.spr", 0},
                                 expectation{"no_index.spr", 3}, expectation{"whole.spr", 2}}) {
        sprite_t* sprite = acquire_sprite(e.name, sprite_media_type);
        ASSERT_NE(sprite, nullptr) << e.name;
        for (uint32_t k = 0; k < 4; ++k) {
            sprite_frame_t* frame = reinterpret_cast<sprite_frame_t*>(0x40);
            // True says that the attempt is over, even for a frame that failed; the failure shows
            // as a null frame. The starting value 0x40 makes sure that the null was written.
            ASSERT_TRUE(sprite->get_frame(k, true, &frame)) << e.name << ", frame " << k;
            // Frame 2 is 300 wide and fails everywhere on the 256-wide adapter. "whole.spr"
            // therefore names 2 as its failing frame: it has no fault of its own.
            if (int(k) == e.failing || k == 2)
                EXPECT_EQ(frame, nullptr) << e.name << ", frame " << k;
            else
                EXPECT_NE(frame, nullptr) << e.name << ", frame " << k;
        }
    }
}

// Unlike a bad frame, a fault in the sprite's own data leaves no sprite at all. The bad files
// cover a missing file, a changed header word, no frames in either container, a main item one byte
// too long and a file one byte too short.
TEST_F(sprite_media, rejected_sprite_files_have_no_interface)
{
    const sprite_fixture fixture = sample_sprite_fixture();
    bytes file = build_whole_sprite_file(fixture);
    put16(file, 0x0E, 255);
    folder.write("colours.spr", file);
    sprite_fixture empty = fixture;
    empty.frames.clear();
    folder.write("empty.spr", build_whole_sprite_file(empty));
    folder.write("empty_packed.spr", build_packed_sprite_file(empty));
    std::vector<bytes> items = packed_sprite_items(fixture);
    items[0].push_back(0);
    folder.write("long_main.spr", build_packed_file(items));
    // Built afresh, because the earlier copy carries the changed header word and would be rejected
    // for that instead of for its missing byte.
    file = build_whole_sprite_file(fixture);
    file.pop_back();
    folder.write("short.spr", file);
    start("enable_background_loader=0\nenable_32bits_color=1\n");
    for (const char* name : {"missing.spr", "colours.spr", "empty.spr", "empty_packed.spr", "long_main.spr",
                             "short.spr"}) {
        void* out = reinterpret_cast<void*>(1);
        const media_handle handle = find_or_create_media(sprite_media_type, name, 0);
        // Without the background loader the load is done inside this call, so even an acquisition
        // that does not wait returns true the first time.
        ASSERT_TRUE(acquire_media(handle, false, &out)) << name;
        EXPECT_EQ(out, nullptr) << name;
        // A rejected file still ends up ready: the state says that loading is over, and the null
        // interface says that it gave nothing.
        EXPECT_EQ(media_table[handle].media->state, task_state_ready) << name;
    }
}

TEST_F(sprite_media, a_long_name_is_kept_whole)
{
    // Two names that agree in their first 127 bytes name two files.
    const std::string stem(140, 'n');
    const sprite_fixture fixture = sample_sprite_fixture();
    sprite_fixture other = fixture;
    // A canvas 48 wide instead of 64 shows which of the two files a sprite was read from.
    other.canvas[0] = 48;
    folder.write(stem + "_a.spr", build_packed_sprite_file(fixture));
    folder.write(stem + "_b.spr", build_packed_sprite_file(other));
    start("enable_background_loader=0\nenable_32bits_color=1\n");
    sprite_t* a = acquire_sprite((stem + "_a.spr").c_str(), sprite_media_type);
    sprite_t* b = acquire_sprite((stem + "_b.spr").c_str(), sprite_media_type);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->get_canvas_size()[0], 64);
    EXPECT_EQ(b->get_canvas_size()[0], 48);
    sprite_frame_t* frame = nullptr;
    // Frames are read later than the sprite itself, so the name is needed a second time here; a
    // name shortened in between would find no file.
    ASSERT_TRUE(b->get_frame(3, true, &frame));
    EXPECT_NE(frame, nullptr) << "the packed frame opened its file by the whole name";
}

TEST_F(sprite_media, sprite_files_need_their_texture_format_and_pictures_do_not)
{
    folder.write("s.spr", build_whole_sprite_file(sample_sprite_fixture()));
    folder.write("p.png", encode_png(pattern_pixels(8, 8), 8, 8, true));
    // Takes A4R4G4B4 away as a texture format, which is the one that 16-bit sprite files are
    // decoded to.
    script = [](direct3d_script& s) {
        s.adapters[0].format_rules.push_back(deny_formats({D3DFMT_A4R4G4B4}, D3DRTYPE_TEXTURE));
    };
    start("enable_background_loader=0\nenable_32bits_color=0\n");
    // Id 0 marks a type that was refused. Ids are given out in sequence without gaps, so the types
    // after a refused one move down: pictures get 1 here and 2 once sprite files are accepted.
    EXPECT_EQ(sprite_media_type, 0u) << "16-bit colour without A4R4G4B4";
    EXPECT_EQ(picture_sprite_media_type, 1u) << "pictures take the first id";
    EXPECT_EQ(mesh_media_type, 2u);
    EXPECT_EQ(texture_media_type, 3u);
    // Creating media with the refused type's id 0 must be harmless: the handle reports type 0, and
    // acquiring it succeeds with null instead of waiting for a load.
    const media_handle sprite = find_or_create_media(sprite_media_type, "s.spr", 0);
    EXPECT_EQ(get_media_type(sprite), 0u);
    void* out = reinterpret_cast<void*>(1);
    ASSERT_TRUE(acquire_media(sprite, true, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(acquire_sprite("p.png", picture_sprite_media_type), nullptr);

    // An empty script leaves the adapter as the double presents it, and the second start registers
    // the types anew.
    script = nullptr;
    start("enable_background_loader=0\nenable_32bits_color=0\n");
    EXPECT_EQ(sprite_media_type, 1u);
    EXPECT_EQ(picture_sprite_media_type, 2u);
    EXPECT_EQ(mesh_media_type, 3u) << "render-target, lockable and font types are still refused";
    EXPECT_EQ(texture_media_type, 4u);
    EXPECT_NE(acquire_sprite("s.spr", sprite_media_type), nullptr);
}

TEST_F(sprite_media, a_picture_on_a_power_of_two_device_keeps_its_pixels_unscaled)
{
    const std::vector<uint32_t> pixels = pattern_pixels(100, 60);
    folder.write("wide.png", encode_png(pixels, 100, 60, true));
    // With this capability alone, both sides of a texture must be powers of two, so 100 x 60 goes
    // into 128 x 64.
    script = [](direct3d_script& s) { s.adapters[0].caps.texture_size_caps = D3DPTEXTURECAPS_POW2; };
    start("enable_background_loader=0\nenable_32bits_color=1\n");
    ASSERT_EQ(current_gpu->get_adapter_caps()->texture_size_rule, texture_size_pow2_only);
    sprite_t* sprite = acquire_sprite("wide.png", picture_sprite_media_type);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->get_info_word(), 1u);
    EXPECT_FLOAT_EQ(sprite->get_frame_interval(), 1.0f);
    EXPECT_EQ(sprite->get_canvas_size()[0], 100);
    EXPECT_EQ(sprite->get_canvas_size()[1], 60);
    EXPECT_EQ(sprite->get_anchor(), zero_int_pair);
    EXPECT_EQ(sprite->get_frame_count(), 1u);
    sprite_frame_t* frame = nullptr;
    // A picture has one frame and ignores the index, whereas a sprite file refuses an index past
    // its count.
    ASSERT_TRUE(sprite->get_frame(7, false, &frame)) << "any index gives the picture's own frame";
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->get_size()[0], 100);
    EXPECT_EQ(frame->get_size()[1], 60);
    EXPECT_EQ(frame->get_offset(), zero_int_pair);
    EXPECT_EQ(frame->get_placement(), identity_matrix);
    EXPECT_TRUE(frame->is_full_canvas());
    EXPECT_EQ(frame->get_texture_size()[0], 128);
    EXPECT_EQ(frame->get_texture_size()[1], 64);
    // The used share of the texture: 100 / 128 = 0.78125 across and 60 / 64 = 0.9375 down.
    EXPECT_FLOAT_EQ(frame->get_uv_extent()[0], 0.78125f);
    EXPECT_FLOAT_EQ(frame->get_uv_extent()[1], 0.9375f);
    IDirect3DTexture9* texture = frame->get_texture();
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(format_of(texture), D3DFMT_A8R8G8B8);
    // Comparing the top-left 100 x 60 texel by texel proves that the picture was copied as it is;
    // stretching it to 128 x 64 would shift the pattern.
    const std::vector<uint32_t> got = read_texels(texture, 100, 60, 4);
    ASSERT_EQ(got.size(), pixels.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], pixels[i]) << "texel " << i % 100 << ", " << i / 100;
}

TEST_F(sprite_media, an_oversized_picture_is_scaled_into_the_largest_texture)
{
    // Red rises along x, green along y: a linear filter keeps a gradient a
    // gradient, sampled at the texel centres.
    constexpr uint32_t width = 200, height = 100;
    std::vector<uint32_t> gradient(width * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            gradient[y * width + x] = 0xFF000000u | x << 16 | (2 * y) << 8 | 0x40;
    folder.write("large.png", encode_png(gradient, width, height, false));
    script = [](direct3d_script& s) {
        s.adapters[0].caps.max_texture_width = 64;
        s.adapters[0].caps.max_texture_height = 64;
    };
    start("enable_background_loader=0\nenable_32bits_color=1\n");
    sprite_t* sprite = acquire_sprite("large.png", picture_sprite_media_type);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->get_canvas_size()[0], 200) << "the canvas is the image's size";
    sprite_frame_t* frame = nullptr;
    ASSERT_TRUE(sprite->get_frame(0, true, &frame));
    ASSERT_NE(frame, nullptr);
    // The frame keeps reporting the image's size, not the texture's, so a scaled picture is still
    // drawn at 200 x 100 with its whole texture in use.
    EXPECT_EQ(frame->get_size()[0], 200);
    EXPECT_EQ(frame->get_texture_size()[0], 64);
    EXPECT_EQ(frame->get_texture_size()[1], 64);
    EXPECT_FLOAT_EQ(frame->get_uv_extent()[0], 1.0f);
    EXPECT_FLOAT_EQ(frame->get_uv_extent()[1], 1.0f);
    const D3DFORMAT format = format_of(frame->get_texture());
    ASSERT_TRUE(format == D3DFMT_X8R8G8B8 || format == D3DFMT_X8B8G8R8) << "an opaque image: " << format;
    std::vector<uint32_t> got = read_texels(frame->get_texture(), 64, 64, 4);
    ASSERT_EQ(got.size(), 64u * 64u);
    // Either channel order is accepted above, so the texels are brought to one order before red
    // and green are picked out.
    for (uint32_t& texel : got)
        texel = as_argb(texel, format);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            // Maps the centre of a texel to image coordinates. For x = 0 that is 0.5 * 200 / 64 -
            // 0.5 = 1.0625, and for x = 63 it is 197.9375. Red equals the source x, so it can be
            // compared directly.
            const double source_x = (x + 0.5) * width / 64.0 - 0.5;
            const double source_y = (y + 0.5) * height / 64.0 - 0.5;
            const uint32_t texel = got[y * 64 + x];
            // Neighbouring texels are 200 / 64 = 3.125 red levels apart, and green steps by the
            // same amount downwards. A tolerance of 3 allows for filtering and rounding but stays
            // below one whole texel.
            ASSERT_NEAR(double(channel(texel, 16)), source_x, 3.0) << "texel " << x << ", " << y;
            ASSERT_NEAR(double(channel(texel, 8)), 2 * source_y, 3.0) << "texel " << x << ", " << y;
        }
}

TEST_F(sprite_media, a_dxt5_picture_keeps_its_alpha)
{
    image_fixture dxt5;
    // If no fixture has this name, dxt5 stays empty and the format check that follows stops the
    // test.
    for (image_fixture& f : image_fixtures_of(D3DXIFF_DDS))
        if (f.name == "dds_dxt5.dds")
            dxt5 = f;
    ASSERT_EQ(dxt5.expected.info.Format, D3DFMT_DXT5);
    folder.write("alpha.dds", dxt5.bytes);
    const uint32_t width = dxt5.expected.width, height = dxt5.expected.height;
    bool translucent = false;
    for (uint32_t p : dxt5.expected.pixels)
        translucent = translucent || (p >> 24) < 0x80;
    ASSERT_TRUE(translucent) << "the fixture must have alpha to lose";

    for (int compressed : {0, 1}) {
        // The first occurrence of a key wins, so this line overrides the 0 that start() writes
        // after it.
        start("enable_background_loader=0\nenable_32bits_color=1\nuse_compressed_texture_format=" +
              std::to_string(compressed) + "\n");
        const std::string what = compressed ? "compressed" : "uncompressed";
        sprite_t* sprite = acquire_sprite("alpha.dds", picture_sprite_media_type);
        ASSERT_NE(sprite, nullptr) << what;
        sprite_frame_t* frame = nullptr;
        ASSERT_TRUE(sprite->get_frame(0, true, &frame));
        IDirect3DTexture9* texture = frame->get_texture();
        ASSERT_NE(texture, nullptr);
        // The texture media takes the same format choice.
        void* out = nullptr;
        ASSERT_TRUE(acquire_media(find_or_create_media(texture_media_type, "alpha.dds", 0), true, &out));
        ASSERT_NE(out, nullptr);
        auto* plain_texture = static_cast<IDirect3DTexture9*>(out);
        std::vector<uint32_t> got, got_plain;
        // got_plain stays empty in this branch, which makes the loop below skip the texture
        // media's pixels.
        if (compressed) {
            if (compressed_alpha_texture_format != D3DFMT_DXT5) {
                // Recorded as a failure rather than skipped, so a device without DXT5 cannot let
                // the compressed case pass unnoticed.
                ADD_FAILURE() << "the device offers no DXT5 here (" << compressed_alpha_texture_format << ")";
                continue;
            }
            ASSERT_EQ(format_of(texture), D3DFMT_DXT5) << "not the opaque DXT1";
            // Its image is stretched over the block-rounded texture, so only
            // the format is compared.
            ASSERT_EQ(format_of(plain_texture), D3DFMT_DXT5);
            got = read_dxt_texels(texture, D3DFMT_DXT5, width, height);
        } else {
            ASSERT_EQ(format_of(texture), D3DFMT_A8R8G8B8) << "not an opaque format";
            ASSERT_EQ(format_of(plain_texture), D3DFMT_A8R8G8B8);
            got = read_texels(texture, width, height, 4);
            got_plain = read_texels(plain_texture, width, height, 4);
        }
        // Re-encoding alpha into new DXT5 end points moves it by up to half
        // a step of the block's eight levels; lost alpha would read 255.
        const double tolerance = compressed ? 20.0 : double(dxt5.tolerance);
        // Eight levels between 0 and 255 are 255 / 7, about 36 apart, so half a step is about 18
        // and the compressed tolerance of 20 leaves a little room. The uncompressed case uses the
        // fixture's own tolerance.
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_NEAR(double(channel(got[i], 24)), double(channel(dxt5.expected.pixels[i], 24)), tolerance)
                << what << ", texel " << i;
            if (!got_plain.empty()) {
                ASSERT_NEAR(double(channel(got_plain[i], 24)), double(channel(dxt5.expected.pixels[i], 24)),
                            tolerance)
                    << what << " texture media, texel " << i;
            }
        }
    }
}

// The host's g_OpenFile, held for frame reads on the loader thread while
// the test says so.
open_file_function real_open_file = nullptr;
// Atomic because the loader thread reads it while the test's helper thread clears it.
std::atomic<bool> hold_frame_reads{false};
// Both latches are locals of the test below. They must be set before held_open_file is installed
// and reads are held, and must not be used once that test has ended.
latch* frame_read_entered = nullptr;
latch* frame_read_released = nullptr;
DWORD main_thread_id = 0;

host_file* VISTAL3_CDECL held_open_file(const char* name, uint32_t a, uint32_t b)
{
    // The main thread is let through: it would otherwise wait for a latch that it may itself be
    // needed to reach. Opening the first latch before waiting on the second tells the test that
    // the loader is inside a read.
    if (hold_frame_reads && GetCurrentThreadId() != main_thread_id) {
        frame_read_entered->open();
        // No test assertion here: this is the loader thread.
        frame_read_released->wait();
    }
    return real_open_file(name, a, b);
}

// Stops the loader in the middle of a frame read, expires the sprite meanwhile, and checks that
// expiry waits, that the sprite can be loaded again, and that no texture still holds the device
// after shut-down.
TEST_F(sprite_media, a_sprite_unloaded_while_the_loader_holds_its_frames_waits_and_frees_cleanly)
{
    folder.write("held.spr", build_packed_sprite_file(sample_sprite_fixture()));
    start("enable_background_loader=1\nenable_multithreaded_d3d=1\nenable_32bits_color=1\n"
          "media_guarantee_period=1\n");
    direct3d_double* d3d = direct3d_double::latest();
    ASSERT_NE(d3d, nullptr);
    // Kept past shut-down to read what the real device's last release said.
    d3d->AddRef();
    latch entered, released;
    frame_read_entered = &entered;
    frame_read_released = &released;
    main_thread_id = GetCurrentThreadId();
    // The real function is saved before the replacement goes in, because held_open_file calls it
    // for each open it passes on.
    real_open_file = g_OpenFile;
    g_OpenFile = held_open_file;

    frame_clock = 1000.0f;
    const media_handle handle = find_or_create_media(sprite_media_type, "held.spr", 0);
    auto* sprite = static_cast<sprite_t*>(acquire_eventually(handle));
    ASSERT_NE(sprite, nullptr);
    sprite_frame_t* frame = nullptr;
    // Loaded before reads are held, so the sprite owns a finished texture as well as queued frames
    // when it is expired.
    ASSERT_TRUE(sprite->get_frame(3, true, &frame));
    ASSERT_NE(frame, nullptr) << "one frame loaded and holding a texture";

    hold_frame_reads = true;
    // Frame 0 gets stuck in the open call and frame 1 waits behind it, so expiry meets both a
    // frame being worked on and one not yet started.
    EXPECT_FALSE(sprite->get_frame(0, false, &frame));
    EXPECT_FALSE(sprite->get_frame(1, false, &frame));
    ASSERT_TRUE(entered.wait()) << "the loader took frame 0";

    auto* media = static_cast<sprite_media_t*>(media_table[handle].media);
    ASSERT_EQ(media->frames[0]->state, task_state_queued);
    ASSERT_EQ(media->frames[1]->state, task_state_queued);
    std::atomic<bool> opened{false};
    // The release needs its own thread because expire_media is expected to block this one. The 300
    // ms give it time to get there. opened is set before the latch opens, so an expiry that really
    // waited finds it true.
    std::thread opener([&] {
        Sleep(300);
        opened = true;
        hold_frame_reads = false;
        released.open();
    });
    // Moves the clock 4000 past the load, far beyond the guarantee period of 1, so that the sprite
    // is due to expire.
    frame_clock = 5000.0f;
    expire_media();
    // Must be read before the join: afterwards opened is true whether or not expiry waited.
    const bool waited = opened;
    opener.join();
    EXPECT_TRUE(waited) << "expiry returned before the loader let the frames go";
    EXPECT_EQ(media->state, task_state_idle);
    EXPECT_TRUE(media->frames.empty());
    // Nothing of the old frames is left in the loader's finished queue: a
    // new load goes through it cleanly, frames included.
    sprite = static_cast<sprite_t*>(acquire_eventually(handle));
    ASSERT_NE(sprite, nullptr);
    // frame still points to an object of the expired sprite, so it is cleared before the loop and
    // takes its value from the new load.
    frame = nullptr;
    for (int attempt = 0; attempt < 2000 && !sprite->get_frame(0, false, &frame); ++attempt)
        Sleep(5);
    EXPECT_NE(frame, nullptr);
    task_t* stray = nullptr;
    EXPECT_FALSE(loader->pop_finished(&stray, 0)) << "a task nobody collected";

    // Put back before shut-down, while the latches that the replacement refers to still exist.
    g_OpenFile = real_open_file;
    the_shell.shutdown();
    // A Direct3D 9 texture keeps a reference to its device, so a final count of 0 shows that no
    // texture was left behind.
    ASSERT_FALSE(d3d->real_device_releases.empty());
    EXPECT_EQ(d3d->real_device_releases.back(), 0u) << "a texture outlived its sprite";
    // Gives back the reference taken at the start, after the last look at the double's record.
    d3d->Release();
}

}  // namespace
