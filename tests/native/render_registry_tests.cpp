/*
 * Checks how the technique registry hands out ids, when it flushes and in what order it releases.
 * Fake techniques append their calls to a shared list of strings, and the tests compare that list
 * with the expected sequence. The fixture registers a placeholder first and a refusing technique
 * between two working ones, so the ids depend on that order. Submitting to another technique
 * flushes the current one, and that rule explains most of the expected sequences.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/media_object.h"
#include "render/render_technique_registry.h"

namespace {

// Each fake technique writes what it is asked to do into one shared log.
std::vector<std::string> events;

// The letter is a template argument because the registry takes plain functions, which have no
// object to keep a name in.
template <char name>
struct fake_technique {
    static bool prepare() { return true; }
    static void submit(const void* item, uint32_t extra)
    {
        // Name, item text and extra are run together, so item "2" with extra 7 on technique a
        // reads "a+27". Items must therefore be strings ending in zero.
        events.push_back(std::string(1, name) + "+" + static_cast<const char*>(item) + std::to_string(extra));
    }
    static void flush() { events.push_back(std::string(1, name) + " flush"); }
    static void release() { events.push_back(std::string(1, name) + " release"); }
};

bool refuse()
{
    return false;
}

class render_registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        events.clear();
        register_render_technique(return_true, ignore_item, do_nothing, do_nothing);
        a = register_render_technique(fake_technique<'a'>::prepare, fake_technique<'a'>::submit,
                                      fake_technique<'a'>::flush, fake_technique<'a'>::release);
        refused = register_render_technique(refuse, fake_technique<'x'>::submit, fake_technique<'x'>::flush,
                                            fake_technique<'x'>::release);
        b = register_render_technique(fake_technique<'b'>::prepare, fake_technique<'b'>::submit,
                                      fake_technique<'b'>::flush, fake_technique<'b'>::release);
    }
    void TearDown() override { release_render_techniques(); }

    // Zero is also the placeholder's id, and it is what a refused registration returns.
    uint32_t a = 0, refused = 0, b = 0;
};

TEST_F(render_registry, ids_and_submission_order)
{
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(refused, 0u) << "a refused technique takes no slot";
    EXPECT_EQ(b, 2u) << "the next one takes the free index";

    submit_to_render_technique(a, "1", 0);
    submit_to_render_technique(a, "2", 7);
    submit_to_render_technique(b, "3", 0);
    submit_to_render_technique(a, "4", 0);
    // The two items for a share one flush, made when b's item arrives. The final item of a is
    // still pending, so no flush follows it.
    EXPECT_EQ(events, (std::vector<std::string>{"a+10", "a+27", "a flush", "b+30", "b flush", "a+40"}));
    EXPECT_EQ(current_render_technique, a);

    events.clear();
    // The refused id is 0, so the null item goes to the placeholder. Leaving a is what causes the
    // flush.
    submit_to_render_technique(refused, nullptr, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"a flush"})) << "an item of a refused technique still flushes";
    EXPECT_EQ(current_render_technique, 0u);
    flush_render_queue();
    EXPECT_EQ(events.size(), 1u) << "nothing pending: nothing flushed";

    submit_to_render_technique(b, "5", 0);
    // Neither a flush nor a change of technique may result, so b's item stays pending for the
    // explicit flush below.
    submit_to_render_technique(99, "6", 0);
    EXPECT_EQ(current_render_technique, b) << "an id outside the registry is ignored";
    flush_render_queue();
    EXPECT_EQ(events.back(), "b flush");
    EXPECT_EQ(current_render_technique, 0u);
}

TEST_F(render_registry, release_in_id_order)
{
    submit_to_render_technique(b, "1", 0);
    release_render_techniques();
    // The pending item of b is dropped without a flush, and a is released first although b was
    // used last. The refused x is not released at all.
    EXPECT_EQ(events, (std::vector<std::string>{"b+10", "a release", "b release"}));
    EXPECT_TRUE(render_techniques.empty());
    EXPECT_EQ(current_render_technique, 0u);
    release_render_techniques();
    // The id in b is stale by now, and submitting to it must do nothing.
    submit_to_render_technique(b, "2", 0);
    EXPECT_EQ(events.size(), 3u) << "nothing runs on an empty registry";
}

}  // namespace
