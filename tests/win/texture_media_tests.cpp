// Image files through the reference host library into textures, on Wine's
// real Direct3D, with and without the background loader.
#include <gtest/gtest.h>
#include <windows.h>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "device/device_layer.h"
#include "device/gpu.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "platform/function_cast.h"
#include "shell/shell_object.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"
#include "tools/image_fixtures.h"

namespace {

// Every test follows one order: write the image into the folder, call start() with its settings,
// then look the file up by name and acquire it. The member order matters too. The folder reference
// needs root built before it, and since members are destroyed in reverse, the window goes first
// and the guard last.
class texture_media : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are global to the process, so they go back to a default-constructed block
        // before each test; otherwise values from an earlier test's config could carry over.
        settings = settings_block();
        ASSERT_TRUE(root.ready());
    }
    // GoogleTest calls this before the fixture's members are destroyed, so the window and the
    // folder still exist while the shell shuts down. It also runs when an assertion in SetUp()
    // failed and start() was never reached.
    void TearDown() override { the_shell.shutdown(); }

    void start(const std::string& config)
    {
        // The test's own lines are appended after the [Client] header, so they land in that
        // section, and each must end with its own newline. The file has to be written before the
        // shell is initialized below for the settings to count.
        folder.write("config.ini", "[Client]\nuse_compressed_texture_format=0\nenable_32bits_color=1\n" + config);
        ASSERT_TRUE(CreateVistalShell()->initialize(window.handle(), 64, 64, false));
    }

    // Acquires without waiting until the content is there, within a bound.
    IDirect3DTexture9* acquire_eventually(media_handle handle)
    {
        void* out = nullptr;
        // At most 2000 tries with 5 ms of sleep between them, so a stuck loader fails the test
        // after roughly ten seconds instead of hanging the run.
        for (int attempt = 0; attempt < 2000; ++attempt) {
            if (acquire_media(handle, false, &out))
                return static_cast<IDirect3DTexture9*>(out);
            Sleep(5);
        }
        ADD_FAILURE() << "the loader never finished the texture";
        return nullptr;
    }

    // Copies level 0 out row by row, without padding, and fills the description even when the lock
    // fails. A failed lock gives an empty vector, so callers check the size before indexing.
    // Texels are read as 32-bit values, which only suits four-byte formats.
    static std::vector<uint32_t> texels(IDirect3DTexture9* texture, D3DSURFACE_DESC* description)
    {
        std::vector<uint32_t> out;
        texture->GetLevelDesc(0, description);
        D3DLOCKED_RECT locked;
        if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
            return out;
        // Pitch is the row length in bytes and may exceed Width * 4, so the row start is computed
        // from it. With a pitch of 256, row 2 starts at index 2 * 256 / 4 = 128.
        for (UINT y = 0; y < description->Height; ++y)
            for (UINT x = 0; x < description->Width; ++x)
                out.push_back(static_cast<const uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x]);
        texture->UnlockRect(0);
        return out;
    }

    seam_guard guard;
    host_root root;
    temp_folder& folder = root.folder;
    test_window window{64, 64, false};
};

TEST_F(texture_media, a_png_becomes_a_texture_of_the_same_texels)
{
    const std::vector<uint32_t> pixels = pattern_pixels(64, 32);
    folder.write("art.png", encode_png(pixels, 64, 32, true));
    start("enable_background_loader=0\n");
    ASSERT_NE(texture_media_type, 0u);
    const media_handle handle = find_or_create_media(texture_media_type, "art.png", 0);
    void* out = nullptr;
    ASSERT_TRUE(acquire_media(handle, false, &out)) << "without a loader the first acquisition loads";
    auto* texture = static_cast<IDirect3DTexture9*>(out);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    D3DSURFACE_DESC description = {};
    const std::vector<uint32_t> got = texels(texture, &description);
    EXPECT_EQ(description.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(description.Pool, D3DPOOL_MANAGED);
    ASSERT_EQ(got.size(), pixels.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], pixels[i]) << "texel " << i;
}

TEST_F(texture_media, the_loader_thread_reads_and_creates_in_the_background)
{
    const std::vector<uint32_t> pixels = pattern_pixels(32, 32);
    // Alpha is forced to 255 in every pixel, so the source agrees with a file that is written
    // without alpha.
    std::vector<uint32_t> opaque(pixels);
    for (uint32_t& p : opaque)
        p |= 0xFF000000u;
    folder.write("opaque.png", encode_png(opaque, 32, 32, false));
    start("enable_background_loader=1\nenable_multithreaded_d3d=1\n");
    const media_handle handle = find_or_create_media(texture_media_type, "opaque.png", 0);
    void* out = nullptr;
    EXPECT_FALSE(acquire_media(handle, false, &out)) << "handed to the loader";
    IDirect3DTexture9* texture = acquire_eventually(handle);
    ASSERT_NE(texture, nullptr);
    D3DSURFACE_DESC description = {};
    const std::vector<uint32_t> got = texels(texture, &description);
    // 8 colour bits and no alpha: the formats that rank equal for it.
    ASSERT_TRUE(description.Format == D3DFMT_X8R8G8B8 || description.Format == D3DFMT_X8B8G8R8)
        << "no alpha in the file: a plain format, not " << description.Format;
    ASSERT_EQ(got.size(), opaque.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // The top byte of an X8 format carries no defined value, so only the lower 24 bits are
        // compared.
        uint32_t rgb = got[i] & 0xFFFFFF;
        // Red and blue are swapped in this format while green stays in place: 0x332211 becomes
        // 0x112233, the order of the source pixels.
        if (description.Format == D3DFMT_X8B8G8R8)
            rgb = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16);
        ASSERT_EQ(rgb, opaque[i] & 0xFFFFFF) << "texel " << i;
    }
}

TEST_F(texture_media, halved_by_the_mipmap_setting_with_a_linear_filter)
{
    // Neighbours always differ, so each 2x2 block holds two black and two white pixels and
    // averages to 127.5. A filter that merely picked one pixel would give 0 or 255, far outside
    // the tolerance of 8 below.
    std::vector<uint32_t> checker(64 * 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            checker[y * 64 + x] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    folder.write("checker.png", encode_png(checker, 64, 64, false));
    start("enable_background_loader=0\ntexture_mipmap_level=1\n");
    const media_handle handle = find_or_create_media(texture_media_type, "checker.png", 0);
    void* out = nullptr;
    ASSERT_TRUE(acquire_media(handle, true, &out));
    ASSERT_NE(out, nullptr);
    D3DSURFACE_DESC description = {};
    const std::vector<uint32_t> got = texels(static_cast<IDirect3DTexture9*>(out), &description);
    EXPECT_EQ(description.Width, 32u);
    EXPECT_EQ(description.Height, 32u);
    ASSERT_FALSE(got.empty());
    // Takes the green byte of the texel at column 16, row 16, index 528, well away from the
    // borders. Green sits in the same bits whether red or blue comes first, so no swap is needed.
    const uint32_t grey = (got[16 * 32 + 16] >> 8) & 0xFF;
    EXPECT_NEAR(int(grey), 128, 8) << "a 2x2 checker averages to grey";
}

TEST_F(texture_media, missing_or_broken_files_end_ready_without_texture)
{
    folder.write("broken.png", std::string("\x89PNG\r\n\x1a\n garbage", 18));
    start("enable_background_loader=0\n");
    for (const char* name : {"missing.png", "broken.png"}) {
        const media_handle handle = find_or_create_media(texture_media_type, name, 0);
        // Starts non-null so that the null check below proves the call itself cleared the pointer.
        void* out = reinterpret_cast<void*>(0x1);
        ASSERT_TRUE(acquire_media(handle, false, &out)) << name;
        EXPECT_EQ(out, nullptr) << name;
        // A failed load must stay finished: the second acquisition also reports ready rather than
        // starting over as pending.
        EXPECT_TRUE(acquire_media(handle, false, &out)) << name;
    }
}

TEST_F(texture_media, expiry_unloads_and_the_next_acquisition_reads_again)
{
    folder.write("again.png", encode_png(pattern_pixels(8, 8), 8, 8, true));
    start("enable_background_loader=0\nmedia_guarantee_period=1\n");
    const media_handle handle = find_or_create_media(texture_media_type, "again.png", 0);
    void* out = nullptr;
    // The clock is set by hand, so expiry depends on these two values and not on how fast the test
    // runs.
    frame_clock = 100.0f;
    ASSERT_TRUE(acquire_media(handle, false, &out));
    ASSERT_NE(out, nullptr);
    frame_clock = 5000.0f;
    expire_media();
    // The state is read straight from the table, because another acquisition would load the file
    // again and hide the unload.
    EXPECT_EQ(media_table[handle].media->state, task_state_idle);
    // With the file gone, a texture that had been kept would still come back non-null, while a
    // real second read can only yield null.
    DeleteFileA(folder.file("again.png").c_str());
    ASSERT_TRUE(acquire_media(handle, false, &out));
    EXPECT_EQ(out, nullptr) << "read again: the file is gone now";
}

}  // namespace
