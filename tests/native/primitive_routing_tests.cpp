// Routing of the host's records to the techniques, seen through fake
// techniques registered in place of the real ones.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "include/primitive_records.h"
#include "media/media_object.h"
#include "render/render_technique_registry.h"
#include "render/render_techniques.h"
#include "shell/primitive_routing.h"

namespace {

// The item pointer is kept to be compared as an address and is not read again after the
// submission. The line holds its own bytes, so it can still be checked once the routing has
// returned.
struct routed {
    uint32_t technique;
    const void* item;
    uint32_t extra;
    line_primitive line;  // a copy, for lines made from frames
};

std::vector<routed> log_of_submissions;

// A submit function receives just an item and an extra, so the technique's number is built into a
// separate function for each value. That lets a log entry tell which registered technique was
// called.
template <uint32_t technique>
void record_submission(const void* item, uint32_t extra)
{
    routed entry = {technique, item, extra, {}};
    // As many bytes as a line has are copied whatever kind the item is, so that much memory must
    // be readable at the item's address. For kinds other than lines and frames the copy means
    // nothing and the tests leave it alone.
    std::memcpy(&entry.line, item, sizeof(entry.line));
    log_of_submissions.push_back(entry);
}

// Ten techniques that only record, under the ids the routing reads.
class primitive_routing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is global and outlives the fixture object, so entries of the preceding test have
        // to go first.
        log_of_submissions.clear();
        // This placeholder takes id 0, so the ten recording techniques registered after it get the
        // ids 1 to 10. Without it each id would be one lower than the number its submit function
        // records.
        register_render_technique(return_true, ignore_item, do_nothing, do_nothing);
        uint32_t* const ids[] = {&screen_picture_technique, &world_picture_technique,    &text_technique,
                                 &object_technique,         &screen_box_technique,       &world_box_technique,
                                 &screen_line_technique,    &world_line_technique,       &oriented_picture_technique,
                                 &wipe_technique};
        // Entry i here belongs to entry i of the ids above, and its template argument must be i +
        // 1, the id that registration returns for it. For example, the text technique is third,
        // gets id 3 and is recorded by the function for 3.
        const technique_submit_function submits[] = {
            record_submission<1>, record_submission<2>, record_submission<3>, record_submission<4>,
            record_submission<5>, record_submission<6>, record_submission<7>, record_submission<8>,
            record_submission<9>, record_submission<10>};
        for (int i = 0; i < 10; ++i)
            *ids[i] = register_render_technique(return_true, submits[i], do_nothing, do_nothing);
    }
    // Emptying the registry lets the next set-up start again at id 0, which the fixed numbers in
    // the submit functions depend on.
    void TearDown() override { release_render_techniques(); }

    static std::vector<uint32_t> techniques_seen()
    {
        std::vector<uint32_t> seen;
        for (const routed& entry : log_of_submissions)
            seen.push_back(entry.technique);
        return seen;
    }
};

TEST_F(primitive_routing, each_kind_goes_to_its_technique_with_its_extra_and_stride)
{
    // The stride is the distance in bytes from one record to the next, which the routing has to
    // derive from the kind alone, since the caller passes no size.
    struct route_case {
        uint32_t kind;
        bool screen;
        size_t stride;
        uint32_t technique;
        uint32_t extra;
    };
    // The same kind appears with both values of the screen flag where the flag picks the
    // technique. Wipes and oriented pictures go to one technique either way. The last row sets a
    // bit above the low 16 and still expects a box, so those upper bits must not take part in the
    // choice.
    const route_case cases[] = {
        {primitive_kind_line, true, sizeof(line_primitive), screen_line_technique, 0},
        {primitive_kind_line, false, sizeof(line_primitive), world_line_technique, 0},
        {primitive_kind_picture, true, 176, screen_picture_technique, 0},
        {primitive_kind_picture, false, 176, world_picture_technique, 0},
        {primitive_kind_clipped_picture, true, 192, screen_picture_technique, 0x80},
        {primitive_kind_cornered_picture, false, 216, world_picture_technique, 0x180},
        {primitive_kind_stretched_picture, true, 176, screen_picture_technique, 0x40},
        {primitive_kind_box, true, sizeof(box_primitive), screen_box_technique, 0},
        {primitive_kind_box, false, sizeof(box_primitive), world_box_technique, 0},
        {primitive_kind_wipe, true, sizeof(wipe_primitive), wipe_technique, 0},
        {primitive_kind_wipe, false, sizeof(wipe_primitive), wipe_technique, 0},
        {primitive_kind_oriented_picture, true, 196, oriented_picture_technique, 0},
        {primitive_kind_oriented_picture, false, 196, oriented_picture_technique, 0},
        {0x10000u | primitive_kind_box, true, sizeof(box_primitive), screen_box_technique, 0},
    };
    // Three records of the largest stride, 216 bytes, fit here, and smaller kinds use the front of
    // the buffer. The filler must not be zero, because a picture whose name begins with a zero
    // byte is skipped.
    std::vector<uint8_t> records(3 * 216, 'n');
    for (const route_case& c : cases) {
        log_of_submissions.clear();
        route_primitives(3, records.data(), c.kind, c.screen);
        // The size is asserted rather than expected because the loop below indexes three entries.
        ASSERT_EQ(log_of_submissions.size(), 3u) << "kind " << c.kind;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(log_of_submissions[i].technique, c.technique) << "kind " << c.kind;
            // Comparing addresses proves the stride: with 216 bytes the third record must be at
            // offset 432.
            EXPECT_EQ(log_of_submissions[i].item, records.data() + i * c.stride) << "kind " << c.kind;
            EXPECT_EQ(log_of_submissions[i].extra, c.extra) << "kind " << c.kind;
        }
    }
}

TEST_F(primitive_routing, nothing_happens_for_empty_calls_and_unknown_kinds)
{
    box_primitive box = {};
    // A count of zero, a negative count and a null array must each stop the call before a record
    // is read.
    route_primitives(0, &box, primitive_kind_box, true);
    route_primitives(-1, &box, primitive_kind_box, true);
    route_primitives(1, nullptr, primitive_kind_box, true);
    // The count and pointer are valid here, so the kind is the only reason left for nothing to be
    // submitted.
    for (uint32_t kind : {0u, 7u, 11u, 14u, 17u, 19u, 0xFFFFu})
        route_primitives(1, &box, kind, true);
    EXPECT_TRUE(log_of_submissions.empty());
}

TEST_F(primitive_routing, pictures_without_a_name_are_skipped)
{
    std::vector<uint8_t> records(3 * 176, 0);
    // Offset 0x24 is where a picture's name begins. Only the first and third records get a
    // character there.
    records[0 * 176 + 0x24] = 'a';
    records[2 * 176 + 0x24] = 'c';
    records[1 * 176 + 0x25] = 'b';  // the name begins with a zero byte
    route_primitives(3, records.data(), primitive_kind_picture, true);
    ASSERT_EQ(log_of_submissions.size(), 2u);
    EXPECT_EQ(log_of_submissions[0].item, records.data());
    // A skipped record still takes up its stride, so the second submission is the third record, at
    // byte 352.
    EXPECT_EQ(log_of_submissions[1].item, records.data() + 2 * 176);
}

TEST_F(primitive_routing, a_frame_becomes_four_lines_around_its_corners)
{
    // The frame gives two opposite corners, (1, 2, 0) and (5, 7, 10), followed by two distinct
    // colours so that a mix-up would show.
    const frame_primitive frame = {1, 2, 0, 5, 7, 10, 0xFF123456, 0xDEADBEEF};
    route_primitives(1, &frame, primitive_kind_frame, false);
    ASSERT_EQ(log_of_submissions.size(), 4u);
    EXPECT_EQ(techniques_seen(), std::vector<uint32_t>(4, world_line_technique));
    // Each line starts where the one before it ended, and the last returns to the first corner.
    // Depth goes with y: points at y 2 have z 0 and points at y 7 have z 10.
    const float expected[4][6] = {
        {1, 2, 0, 5, 2, 0},
        {5, 2, 0, 5, 7, 10},
        {5, 7, 10, 1, 7, 10},
        {1, 7, 10, 1, 2, 0},
    };
    for (int i = 0; i < 4; ++i) {
        const line_primitive& line = log_of_submissions[i].line;
        const float got[6] = {line.x0, line.y0, line.z0, line.x1, line.y1, line.z1};
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(got[j], expected[i][j]) << "line " << i << " value " << j;
        // Both ends take the frame's first colour. The second, 0xDEADBEEF, must not appear in
        // either.
        EXPECT_EQ(line.colour0, 0xFF123456u);
        EXPECT_EQ(line.colour1, 0xFF123456u);
    }
    log_of_submissions.clear();
    route_primitives(1, &frame, primitive_kind_frame, true);
    EXPECT_EQ(techniques_seen(), std::vector<uint32_t>(4, screen_line_technique));
}

}  // namespace
