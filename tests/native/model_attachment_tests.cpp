// Models riding on other models' sockets: the order of posing within a
// frame, sockets the parent's mesh does not know, sockets appended on bone
// names after the parent was posed, and a parent whose mesh goes away and
// comes back.
#include <gtest/gtest.h>

#include <string>

#include "base/frame_clock.h"
#include "model/model_posing.h"
#include "model/model_shell.h"
#include "tests/support/model_test_media.h"

namespace {

// Largest error allowed where a pose passes through float rotations. Comparisons that expect an
// unchanged result use exact equality instead.
constexpr float tolerance = 1e-4f;

// Only Hand is a socket of the file, with index 0. Wrist is a bone name alone, so attaching to it
// makes the mesh append socket 1, which the tests about late sockets rely on.
mesh_fixture rider_mesh()
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return test_skeleton_mesh({test_bone("Root", "", identity, true), test_bone("Wrist", "Root", test_translation(0, 2, 0))},
                              {test_socket("Hand", "Root", test_translation(1, 0, 0))});
}

class model_attachment : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_clock = 0;
        media.add_mesh("parent.msh", rider_mesh());
        // Its Hand also has index 0 but sits elsewhere: (0, 5, 0) on a root at (0, 0, 9) is (0, 5,
        // 9) in the mesh.
        media.add_mesh("other.msh", test_skeleton_mesh({test_bone("Root", "", test_translation(0, 0, 9), true)},
                                                       {test_socket("Hand", "Root", test_translation(0, 5, 0))}));
        media.add_mesh("child.msh", rigid_mesh_fixture());
        media.add_material("skin.mtl");
        for (model_shell_t* m : {parent, child}) {
            m->set_material("skin.mtl");
            m->set_resource(m == parent ? "parent.msh" : "child.msh");
        }
    }
    // The child goes first, since it may still be attached to the parent. Both are released before
    // the fixture's members, the media among them, are destroyed.
    void TearDown() override
    {
        child->release();
        parent->release();
    }

    // Parent and child write into the same record, so child_x() is only meaningful straight after
    // the child was posed.
    bool pose(model_shell_t* model) { return pose_model(model, &record); }
    float child_x() const { return record.world._41; }

    model_test_media media;
    model_shell_t* parent = acquire_model();
    model_shell_t* child = acquire_model();
    mesh_draw_record record;
};

TEST_F(model_attachment, a_child_posed_before_its_parent_uses_the_previous_pose)
{
    child->attach(parent, "Hand", nullptr);
    EXPECT_FALSE(pose(child)) << "the parent was never posed";
    // The hand is 1 along x from the parent, and the quarter turn about x leaves x alone: 10 + 1 =
    // 11. After the move to 20 the child still gets 11 until the parent is posed again, then 21.
    parent->set_position(10, 0, 0);
    ASSERT_TRUE(pose(parent));
    ASSERT_TRUE(pose(child));
    EXPECT_NEAR(child_x(), 11, tolerance);
    // Next frame, child first: still where the parent was.
    parent->set_position(20, 0, 0);
    ASSERT_TRUE(pose(child));
    EXPECT_NEAR(child_x(), 11, tolerance);
    ASSERT_TRUE(pose(parent));
    ASSERT_TRUE(pose(child));
    EXPECT_NEAR(child_x(), 21, tolerance);
}

TEST_F(model_attachment, the_offset_rides_in_the_socket_frame)
{
    // A quarter turn about z, then 2 along z of the socket.
    const float offset[9] = {1, 1, 1, 0, 0, 0.5f, 0, 0, 2};
    child->attach(parent, "Hand", offset);
    ASSERT_TRUE(pose(parent));
    ASSERT_TRUE(pose(child));
    D3DXMATRIX expected;
    D3DXMATRIX turn;
    // Matrices act on row vectors, so the offset's turn comes first and the socket's matrix
    // second. The offset gives angles in half turns: 0.5 is 1.5707964 radians.
    D3DXMatrixMultiply(&expected, D3DXMatrixRotationZ(&turn, 1.5707964f), &parent->socket_matrices[0]);
    // The third row of the socket's matrix is its z axis, so twice that row moves the child 2
    // along the socket's own z, not the world's.
    expected._41 += 2 * parent->socket_matrices[0]._31;
    expected._42 += 2 * parent->socket_matrices[0]._32;
    expected._43 += 2 * parent->socket_matrices[0]._33;
    EXPECT_LT(test_max_difference(record.world, expected), tolerance);
}

TEST_F(model_attachment, an_unknown_socket_stays_undrawn_until_attached_again)
{
    // The parent is posed first and again in each turn of the loop, so the refusal can only come
    // from the unknown name and not from a missing pose.
    ASSERT_TRUE(pose(parent));
    child->attach(parent, "Nowhere", nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(pose(child));
        EXPECT_EQ(child->socket, model_no_socket);
        ASSERT_TRUE(pose(parent));
    }
    EXPECT_EQ(media.mesh("parent.msh")->get_socket_count(), 1u) << "nothing appended for an unknown name";
    child->attach(parent, "Hand", nullptr);
    EXPECT_TRUE(pose(child));
}

TEST_F(model_attachment, a_bone_name_appended_after_the_parent_was_posed_waits_a_frame)
{
    ASSERT_TRUE(pose(parent));
    child->attach(parent, "Wrist", nullptr);
    // This call appends the socket and resolves it to index 1, but the parent's pose holds a
    // matrix for index 0 alone. The parent's next pose fills in the second.
    EXPECT_FALSE(pose(child)) << "the parent's pose has no matrix for the new socket";
    EXPECT_EQ(child->socket, 1);
    ASSERT_TRUE(pose(parent));
    ASSERT_TRUE(pose(child));
    EXPECT_NEAR(record.world._42, 0, tolerance);
    // A quarter turn about x takes (x, y, z) to (x, -z, y), so the wrist at (0, 2, 0) lands on (0,
    // 0, 2), and the free height adds 4.
    EXPECT_NEAR(record.world._43, 2 + 4, tolerance) << "the wrist, turned onto z, at the free height";
}

TEST_F(model_attachment, a_child_keeps_its_bone_after_the_parents_mesh_expires_and_reloads)
{
    child->attach(parent, "Wrist", nullptr);
    ASSERT_TRUE(pose(parent));
    // Not a failure of the attachment: this first call only gets the socket appended, and the
    // child has to wait for the parent's next pose.
    EXPECT_FALSE(pose(child));
    ASSERT_TRUE(pose(parent));
    ASSERT_TRUE(pose(child));
    const D3DXMATRIX before = record.world;

    media.unload("parent.msh");
    EXPECT_FALSE(pose(parent));
    EXPECT_EQ(parent->posed, 0);
    EXPECT_FALSE(pose(child)) << "the parent's pose stopped before its sockets";

    media.reload("parent.msh");
    // No frame of waiting this time. The reloaded mesh brings the appended socket back with its
    // index, so the parent's first pose already has a matrix for it.
    ASSERT_TRUE(pose(parent));
    ASSERT_TRUE(pose(child));
    EXPECT_EQ(child->socket, 1);
    EXPECT_EQ(test_max_difference(record.world, before), 0.0f);
}

TEST_F(model_attachment, a_new_parent_mesh_resolves_the_socket_again)
{
    child->attach(parent, "Hand", nullptr);
    ASSERT_TRUE(pose(parent));
    ASSERT_TRUE(pose(child));
    EXPECT_NEAR(record.world._41, 1, tolerance);
    parent->set_resource("other.msh");
    ASSERT_TRUE(pose(parent));
    ASSERT_TRUE(pose(child));
    // Hand is socket 0 in both meshes, so the index alone would not show a second look-up. The
    // child also remembers which mesh its index belongs to, and that must now be the new one.
    EXPECT_EQ(child->parent_mesh, parent->mesh);
    EXPECT_NEAR(record.world._41, 0, tolerance);
    EXPECT_NEAR(record.world._42, -9, tolerance) << "the other mesh's hand: (0, 5, 9) turned about x";
    EXPECT_NEAR(record.world._43, 5 + 4, tolerance);
}

TEST_F(model_attachment, a_parent_without_its_material_still_carries_its_child)
{
    parent->set_material("missing.mtl");
    child->attach(parent, "Hand", nullptr);
    // The return value says whether there is something to draw. The sockets are computed all the
    // same, and they are what the child needs.
    EXPECT_FALSE(pose(parent));
    EXPECT_TRUE(pose(child));
}

TEST_F(model_attachment, detaching_frees_the_model_and_keeps_the_offset)
{
    const float offset[9] = {1, 1, 1, 0, 0, 0, 3, 0, 0};
    child->attach(parent, "Hand", offset);
    child->detach();
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(child->socket_name[0], '\0');
    EXPECT_EQ(child->parent_mesh, 0u);
    EXPECT_EQ(child->socket, model_no_socket);
    EXPECT_EQ(child->attach_matrix._41, 3);
    // The parent was never posed in this test, so a success here shows that nothing of the
    // attachment is consulted any more.
    EXPECT_TRUE(pose(child)) << "free again";
}

}  // namespace
