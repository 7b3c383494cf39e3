// The animation-set media's own steps over an in-memory host file: what
// each file leaves behind, and that every way out releases the file buffer
// (the leak checker sees anything kept).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/host_file_access.h"
#include "model/animation_set_media.h"
#include "tests/support/fake_host_files.h"
#include "tools/animation_fixtures.h"

namespace {

// Drives an animation set media through read, parse, create_device_objects and finish, with
// g_OpenFile swapped for a function that looks names up in a map. The fixture fills the map
// through add, load runs the four steps in that order, and the tests then look at the interface,
// the file buffer and the animation list before calling destroy. The opener is a plain function
// with no access to the fixture, so this pointer carries the map to it and is set only between
// SetUp and TearDown.
std::map<std::string, memory_host_file>* files = nullptr;

// A name that was never added gives a null file, which is how missing.ani fails. The pointer
// handed out is the map's own element; adding more files does not move it, because std::map keeps
// its nodes in place.
host_file* VISTAL3_CDECL open_memory_file(const char* name, uint32_t, uint32_t)
{
    const auto found = files->find(name);
    return found == files->end() ? nullptr : &found->second;
}

class animation_set_steps : public ::testing::Test {
protected:
    void SetUp() override
    {
        files = &contents;
        saved = g_OpenFile;
        g_OpenFile = open_memory_file;
    }
    void TearDown() override
    {
        // The old opener goes back first, so open_memory_file is never installed while files is
        // null and would be dereferenced.
        g_OpenFile = saved;
        files = nullptr;
    }

    void add(const std::string& name, const std::vector<uint8_t>& bytes) { contents[name].bytes = bytes; }

    // read and parse as the loader runs them; the media is destroyed by the
    // caller through the returned pointer.
    static animation_set_media_t* load(const char* name)
    {
        auto* media = static_cast<animation_set_media_t*>(create_animation_set_media(name, 0));
        media->read();
        media->parse();
        media->create_device_objects();
        media->finish();
        return media;
    }

    std::map<std::string, memory_host_file> contents;
    open_file_function saved = nullptr;
};

TEST_F(animation_set_steps, a_good_file_keeps_its_animations_and_drops_the_buffer)
{
    add("a.ani", build_animation_file(sample_animation_fixture()));
    animation_set_media_t* media = load("a.ani");
    EXPECT_EQ(media->file_buffer, nullptr);
    auto* set = static_cast<animation_set_t*>(media->get_interface());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->get_animation_count(), 2u);
    media->unload();
    EXPECT_EQ(media->get_interface(), nullptr);
    // A second unload on a media that is already empty must do no harm, and the same name must
    // still load afterwards.
    media->unload();
    media->read();
    media->parse();
    EXPECT_NE(media->get_interface(), nullptr) << "loads again after an unload";
    media->destroy();
}

TEST_F(animation_set_steps, every_failure_ends_without_content)
{
    std::vector<uint8_t> cut = build_animation_file(sample_animation_fixture());
    cut.resize(cut.size() / 2);
    add("cut.ani", cut);
    animation_fixture none;
    // The file's only record is one the parser passes over, so a well-formed file still ends with
    // no animation and must count as no content.
    none.records.push_back(animation_fixture_skipped(2, "m", 1, 1));
    add("none.ani", build_animation_file(none));
    animation_fixture huge = sample_animation_fixture();
    // The bad count sits in the second record, after a good first one, so animations must come out
    // empty even if the first was already built.
    huge.records[1].frame_count_field = 0xFFFFFFFF;
    add("huge.ani", build_animation_file(huge));
    for (const char* name : {"missing.ani", "cut.ani", "none.ani", "huge.ani"}) {
        animation_set_media_t* media = load(name);
        EXPECT_EQ(media->get_interface(), nullptr) << name;
        EXPECT_EQ(media->file_buffer, nullptr) << name;
        EXPECT_TRUE(media->animations.empty()) << name;
        media->destroy();
    }
}

TEST_F(animation_set_steps, destroying_a_media_between_read_and_parse_releases_the_buffer)
{
    add("a.ani", build_animation_file(sample_animation_fixture()));
    auto* media = static_cast<animation_set_media_t*>(create_animation_set_media("a.ani", 0));
    media->read();
    // Without a held buffer the destroy below would prove nothing, as there would be nothing for
    // the leak checker to miss.
    ASSERT_NE(media->file_buffer, nullptr);
    media->destroy();
}

}  // namespace
