// Material files through the reference host library and the media table:
// every entry resolved to a texture media on the main thread, nothing
// loaded until a texture is acquired.
#include <gtest/gtest.h>
#include <windows.h>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "media/media_table.h"
#include "media/media_types.h"
#include "model/material.h"
#include "platform/d3d9_base.h"
#include "shell/shell_object.h"
#include "tests/win/host_root.h"
#include "tests/win/seam_guard.h"
#include "tests/win/test_window.h"
#include "tools/image_fixtures.h"
#include "tools/material_fixtures.h"

namespace {

// Builds one material for a listed name, in order. An empty name yields a material with no texture
// record, so the subset still exists and later subsets keep their index.
material_fixture textured(std::vector<std::string> first_textures)
{
    material_fixture fixture;
    for (const std::string& name : first_textures) {
        material_fixture_material material;
        material.properties = {1001, 202};
        if (!name.empty())
            material.textures.push_back({name, {105}});
        fixture.materials.push_back(material);
    }
    return fixture;
}

// TearDown runs before the members are destroyed, so the shell shuts down while the window and the
// host folder still exist. Members go in reverse order: window first, then root, then guard. The
// folder reference needs root declared above it.
class material_media : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are global, so they are reset here to keep one test's config from carrying
        // into the next.
        settings = settings_block();
        ASSERT_TRUE(root.ready());
    }
    void TearDown() override { the_shell.shutdown(); }

    // Callers pass bare key=value lines, which land in the [Client] section after the two fixed
    // keys. The config must be on disk before initialize. A failed assertion here ends this helper
    // but not the calling test.
    void start(const std::string& config)
    {
        folder.write("config.ini", "[Client]\nenable_32bits_color=1\nuse_compressed_texture_format=0\n" + config);
        ASSERT_TRUE(CreateVistalShell()->initialize(window.handle(), 64, 64, false));
        ASSERT_NE(material_media_type, 0u);
    }

    // Creates or finds the entry and acquires it in one call, which suits tests that run without
    // the background loader.
    material_t* acquire_now(const char* name)
    {
        // The marker value shows that a null result was really written: had acquire_media left out
        // alone, the caller would get 0x1 and a check for null would fail.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_TRUE(acquire_media(find_or_create_media(material_media_type, name, 0), false, &out)) << name;
        return static_cast<material_t*>(out);
    }

    static uint32_t state_of(media_handle handle) { return media_table[handle].media->state; }

    seam_guard guard;
    host_root root;
    temp_folder& folder = root.folder;
    test_window window{64, 64, false};
};

TEST_F(material_media, entries_name_texture_media_beside_the_file_without_loading_them)
{
    CreateDirectoryA(folder.file("models").c_str(), nullptr);
    CreateDirectoryA(folder.file("models/Texture").c_str(), nullptr);
    // Of the two named textures, just skin.png gets a file. The missing face.png is used at the
    // end to acquire a texture that cannot load.
    folder.write("models/Texture/skin.png", encode_png(pattern_pixels(8, 8), 8, 8, true));
    // The folders inside the names, E:\art and art, are expected to be dropped: the file name is
    // joined to the Texture folder beside the material.
    folder.write("models/hero.mat", build_material_file(textured({"E:\\art\\skin.png", "", "art/face.png"})));
    start("enable_background_loader=0\n");
    // Counted after start, so entries made while the shell starts up do not disturb the difference
    // checked below.
    const size_t table_before = media_table.size();
    material_t* material = acquire_now("models\\hero.mat");
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->get_subset_count(), 3u);
    // Three subsets have indices 0 to 2, so 3 is the first index past the end and must give null.
    EXPECT_EQ(material->get_subset(3), nullptr);
    const media_handle skin = material->get_subset(0)->get_texture();
    const media_handle none = material->get_subset(1)->get_texture();
    const media_handle face = material->get_subset(2)->get_texture();
    EXPECT_EQ(skin, find_media(texture_media_type, "models\\Texture\\skin.png"));
    EXPECT_EQ(face, find_media(texture_media_type, "models\\Texture\\face.png"));
    EXPECT_EQ(none, find_media(texture_media_type, "")) << "a material without texture names the empty texture";
    for (media_handle h : {skin, none, face}) {
        EXPECT_NE(h, 0u);
        EXPECT_EQ(get_media_type(h), texture_media_type);
        EXPECT_EQ(state_of(h), task_state_idle) << "texture media are only created, not loaded";
    }
    // The empty name takes an entry of its own like the real ones, so 1 material + 3 textures = 4.
    EXPECT_EQ(media_table.size(), table_before + 4) << "the material and three textures";

    void* out = nullptr;
    ASSERT_TRUE(acquire_media(skin, false, &out));
    EXPECT_NE(out, nullptr) << "the texture loads once it is acquired";
    // Both remaining acquires succeed with a null interface, so out is set to a non-null marker
    // first to prove that the call cleared it.
    out = reinterpret_cast<void*>(0x1);
    ASSERT_TRUE(acquire_media(none, false, &out));
    EXPECT_EQ(out, nullptr) << "the empty name never loads a texture";
    out = reinterpret_cast<void*>(0x1);
    ASSERT_TRUE(acquire_media(face, false, &out));
    EXPECT_EQ(out, nullptr) << "no such file";
}

TEST_F(material_media, through_the_loader_the_names_are_resolved_when_collected)
{
    folder.write("a.mat", build_material_file(textured({"x.png", "y.png"})));
    start("enable_background_loader=1\n");
    // With the loader on, the first acquire reports false and the material has to be asked for
    // again until it is done.
    const media_handle handle = find_or_create_media(material_media_type, "a.mat", 0);
    void* out = nullptr;
    EXPECT_FALSE(acquire_media(handle, false, &out)) << "handed to the loader";
    bool done = false;
    // Repeated acquires pick up the finished work. 2000 attempts with 5 ms sleeps bound the wait
    // at roughly ten seconds, so a stuck loader fails the test instead of hanging it.
    for (int attempt = 0; attempt < 2000 && !done; ++attempt) {
        done = acquire_media(handle, false, &out);
        if (!done)
            Sleep(5);
    }
    ASSERT_TRUE(done) << "the loader never finished the material";
    ASSERT_NE(out, nullptr);
    auto* material = static_cast<material_t*>(out);
    ASSERT_EQ(material->get_subset_count(), 2u);
    EXPECT_EQ(material->get_subset(0)->get_texture(), find_media(texture_media_type, "Texture\\x.png"));
    EXPECT_EQ(material->get_subset(1)->get_texture(), find_media(texture_media_type, "Texture\\y.png"));
    // Rules out the case where the comparison above holds just because both sides are 0.
    EXPECT_NE(material->get_subset(1)->get_texture(), 0u);
}

TEST_F(material_media, the_same_texture_in_two_folders_is_two_media)
{
    CreateDirectoryA(folder.file("one").c_str(), nullptr);
    CreateDirectoryA(folder.file("two").c_str(), nullptr);
    folder.write("one/m.mat", build_material_file(textured({"skin.png"})));
    folder.write("two/m.mat", build_material_file(textured({"skin.png"})));
    start("enable_background_loader=0\n");
    material_t* one = acquire_now("one/m.mat");
    material_t* two = acquire_now("two/m.mat");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one->get_subset(0)->get_texture(), two->get_subset(0)->get_texture());
    // The material's own forward slash is kept and the added part uses a backslash, so the lookup
    // needs this mixed spelling.
    EXPECT_EQ(one->get_subset(0)->get_texture(), find_media(texture_media_type, "one/Texture\\skin.png"));
}

TEST_F(material_media, files_that_give_no_entry_end_ready_without_interface)
{
    folder.write("none.mat", build_material_file(material_fixture()));
    std::vector<uint8_t> cut = build_material_file(sample_material_fixture());
    // One byte short is the smallest truncation, so it catches a size check that is off by one.
    cut.resize(cut.size() - 1);
    folder.write("cut.mat", cut);
    material_fixture counted = sample_material_fixture();
    // The header now claims 858,993,460 materials, far more than the file holds, so the count
    // cannot be trusted for sizing a read.
    counted.material_count_field = 0x33333334;
    folder.write("wrapped.mat", build_material_file(counted));
    std::vector<uint8_t> magic = build_material_file(sample_material_fixture());
    magic[0] = 'X';
    folder.write("magic.mat", magic);
    start("enable_background_loader=0\n");
    const size_t table_before = media_table.size();
    // Nothing writes missing.mat, so it covers the absent file. The second acquire of a name
    // checks that the ready state with a null interface is kept.
    for (const char* name : {"missing.mat", "none.mat", "cut.mat", "wrapped.mat", "magic.mat"}) {
        EXPECT_EQ(acquire_now(name), nullptr) << name;
        EXPECT_EQ(acquire_now(name), nullptr) << name << ", again";
        EXPECT_EQ(state_of(find_media(material_media_type, name)), task_state_ready) << name;
    }
    // Five names make five material entries, even though they are acquired twice. A texture entry
    // made before the file was accepted would raise the count.
    EXPECT_EQ(media_table.size(), table_before + 5) << "no texture media for a refused file";
}

TEST_F(material_media, expiry_drops_the_entries_and_the_textures_stay_in_the_table)
{
    folder.write("e.mat", build_material_file(textured({"t.png"})));
    start("enable_background_loader=0\nmedia_guarantee_period=1\n");
    const media_handle handle = find_or_create_media(material_media_type, "e.mat", 0);
    // The clock is set by hand: acquiring at 100 and expiring at 5000 leaves a gap far beyond the
    // guarantee period of 1.
    frame_clock = 100.0f;
    material_t* material = acquire_now("e.mat");
    ASSERT_NE(material, nullptr);
    const media_handle texture = material->get_subset(0)->get_texture();
    frame_clock = 5000.0f;
    expire_media();
    EXPECT_EQ(state_of(handle), task_state_idle);
    EXPECT_EQ(find_media(texture_media_type, "Texture\\t.png"), texture);
    // Expiry dropped what the old pointer referred to, so the material is acquired afresh before
    // it is read again.
    material = acquire_now("e.mat");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->get_subset(0)->get_texture(), texture) << "the same texture media after a reload";
}

}  // namespace
