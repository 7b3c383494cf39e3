// The mesh media over the host's file access: what parse keeps and drops,
// failed files ending without content, the interface only beside geometry,
// and appended sockets that come back after the mesh is unloaded and read
// again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/host_file_access.h"
#include "model/mesh_media.h"
#include "platform/d3dx_buffer.h"
#include "tests/support/fake_host_files.h"
#include "tools/mesh_fixtures.h"

namespace {

// Globals rather than fixture members, because the open hook is a plain function pointer and has
// no way to reach a fixture. SetUp refills the bytes, the name and the counter, so what a test
// changes here does not reach the next one.
memory_host_file the_file;
std::string the_file_name;
int opens = 0;

// Counts a call before comparing the name, so failed opens count too. Knows a single file: another
// name gets null, as a missing file would.
host_file* VISTAL3_CDECL open_the_file(const char* name, uint32_t, uint32_t)
{
    ++opens;
    return name == the_file_name ? &the_file : nullptr;
}

class mesh_media : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook is global to the process. The previous one is kept and put back in TearDown, or
        // later tests would go on reading this fake.
        saved_open = g_OpenFile;
        g_OpenFile = open_the_file;
        opens = 0;
        the_file_name = "body.msh";
        the_file.bytes = build_mesh_file(skinned_mesh_fixture());
        mesh = static_cast<mesh_media_t*>(create_mesh_media("body.msh", 0));
    }
    void TearDown() override
    {
        mesh->destroy();
        g_OpenFile = saved_open;
    }

    // Parse works on what read left in file_data, so the order is fixed. It is called whatever
    // read achieved, which takes failing files through both steps.
    void read_and_parse()
    {
        mesh->read();
        mesh->parse();
    }

    open_file_function saved_open = nullptr;
    mesh_media_t* mesh = nullptr;
};

TEST_F(mesh_media, is_created_idle_without_reading)
{
    EXPECT_EQ(mesh->state, uint32_t(task_state_idle));
    // The hook counts misses as well, so zero rules out even a failed attempt to open.
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(mesh->get_interface(), nullptr);
}

TEST_F(mesh_media, parse_keeps_the_skeleton_and_source_and_drops_the_file)
{
    mesh->read();
    // The two steps are called separately here because file_data can only be seen between them:
    // read fills it and parse lets it go.
    ASSERT_NE(mesh->file_data, nullptr);
    EXPECT_EQ(mesh->file_data->GetBufferSize(), the_file.bytes.size());
    mesh->parse();
    EXPECT_EQ(mesh->file_data, nullptr);
    ASSERT_NE(mesh->skeleton, nullptr);
    ASSERT_NE(mesh->source, nullptr);
    EXPECT_EQ(mesh->source->vertex_count, 12u);
    EXPECT_EQ(mesh->source->influences.size(), 2u);
    EXPECT_EQ(mesh->get_bone_count(), 6u);
    EXPECT_EQ(mesh->get_skin_bone_count(), 2u);
    // Skin bones are a list of their own that maps slots to skeleton indices: slot 1 is bone 4
    // here, though the skeleton has six bones.
    EXPECT_EQ(mesh->get_skin_bone(1), 4u);
    EXPECT_EQ(mesh->get_interface(), nullptr) << "no interface before the geometry exists";
}

TEST_F(mesh_media, files_that_do_not_open_or_parse_leave_no_content)
{
    // The table copies the good bytes before the loop overwrites the_file.bytes. The first case
    // keeps its content intact and fails by name alone.
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string file_name;
    } cases[] = {
        {"missing file", the_file.bytes, "other.msh"},
        {"empty file", {}, "body.msh"},
        {"bad magic", the_file.bytes, "body.msh"},
        {"truncated", std::vector<uint8_t>(the_file.bytes.begin(), the_file.bytes.end() - 1), "body.msh"},
    };
    // Flipping all eight bits changes the byte whatever it held. The index 2 ties this line to the
    // order of the table.
    cases[2].bytes[0x54] ^= 0xFF;
    // One mesh object goes through the cases with no unload between them, so a failed load must
    // also leave it ready for the next.
    for (auto& c : cases) {
        the_file.bytes = c.bytes;
        the_file_name = c.file_name;
        read_and_parse();
        // The remaining load steps run after the failure too, so they have to cope with a mesh
        // that has no skeleton and no source.
        mesh->create_device_objects();
        mesh->finish();
        EXPECT_EQ(mesh->file_data, nullptr) << c.what;
        EXPECT_EQ(mesh->skeleton, nullptr) << c.what;
        EXPECT_EQ(mesh->source, nullptr) << c.what;
        EXPECT_EQ(mesh->geometry, nullptr) << c.what;
        EXPECT_EQ(mesh->get_interface(), nullptr) << c.what;
        EXPECT_EQ(mesh->get_bone_count(), 0u) << c.what;
        EXPECT_EQ(mesh->find_socket("Hand"), no_mesh_socket) << c.what;
    }
}

TEST_F(mesh_media, the_interface_exists_beside_skeleton_and_geometry_and_reads_both)
{
    read_and_parse();
    // Geometry is put together by hand, which spares the test a device. The mesh takes it over:
    // the test never deletes it, and unload clears the pointer.
    mesh->geometry = new mesh_geometry;
    // Room for two ranges of 20 bytes, matching range_count below. The contents are never filled
    // in, since only the buffer's address is compared.
    ASSERT_EQ(D3DXCreateBuffer(2 * 20, &mesh->geometry->ranges), S_OK);
    mesh->geometry->range_count = 2;
    mesh->geometry->stride = 28;
    mesh->geometry->fvf = 0x1106;
    mesh->geometry->palette_size = 0;
    mesh->geometry->max_influences = 2;
    mesh->geometry->range_influences = {2, 1};
    auto* loaded = static_cast<mesh_t*>(mesh->get_interface());
    ASSERT_EQ(loaded, static_cast<mesh_t*>(mesh));
    EXPECT_EQ(loaded->get_bone_count(), 6u);
    EXPECT_STREQ(loaded->get_bone(2)->get_name(), "FL_Hair");
    EXPECT_EQ(loaded->get_bone(2)->get_parent(), 1);
    EXPECT_EQ(loaded->get_bone(4)->get_kind(), uint32_t(bone_kind::gl_sway));
    EXPECT_EQ(loaded->get_bone(3)->get_depth(), 1);
    // Six bones have indices 0 to 5, so 6 is the first one out of range and gives null rather than
    // a stray pointer. Socket 3 of 3 is the same case below.
    EXPECT_EQ(loaded->get_bone(6), nullptr);
    EXPECT_FLOAT_EQ(loaded->get_bone(1)->get_bind_matrix()->_43, 4.0f);
    EXPECT_FLOAT_EQ(loaded->get_bone(1)->get_local_bind_matrix()->_43, 3.0f);
    EXPECT_EQ(loaded->get_skin_bone(0), 1u);
    EXPECT_EQ(loaded->get_socket_count(), 3u);
    EXPECT_EQ(loaded->get_socket(2)->get_bone(), 3);
    EXPECT_FLOAT_EQ(loaded->get_socket(0)->get_matrix()->_41, 0.5f);
    EXPECT_EQ(loaded->get_socket(3), nullptr);
    EXPECT_EQ(loaded->get_ranges(), mesh->geometry->ranges->GetBufferPointer());
    EXPECT_EQ(loaded->get_range_count(), 2u);
    EXPECT_EQ(loaded->get_vertex_stride(), 28u);
    EXPECT_EQ(loaded->get_fvf(), 0x1106u);
    EXPECT_EQ(loaded->get_max_influences(), 2u);
    EXPECT_EQ(loaded->get_range_influences(0), 2u);
    EXPECT_EQ(loaded->get_range_influences(2), 0u);

    // Unloading twice must be harmless: the second call finds the mesh already empty.
    mesh->unload();
    EXPECT_EQ(mesh->geometry, nullptr);
    EXPECT_EQ(mesh->get_interface(), nullptr);
    mesh->unload();
}

TEST_F(mesh_media, appended_sockets_come_back_with_their_indices_after_a_reload)
{
    read_and_parse();
    EXPECT_EQ(mesh->find_socket("Hand"), 0u);
    // The file holds three sockets, 0 to 2. GL_Tail is a bone without a socket, so the look-up
    // appends one at 3, and Root then gets 4. Asking again returns the same index, and a name that
    // is neither socket nor bone appends nothing.
    EXPECT_EQ(mesh->find_socket("GL_Tail"), 3u);
    EXPECT_EQ(mesh->find_socket("Root"), 4u);
    EXPECT_EQ(mesh->find_socket("GL_Tail"), 3u);
    EXPECT_EQ(mesh->find_socket("Nobody"), no_mesh_socket);
    EXPECT_EQ(mesh->appended_sockets, (std::vector<std::string>{"GL_Tail", "Root"}));

    // Unload drops the sockets but not the recorded names. The next load appends them again in
    // recorded order, giving 3 + 2 = 5 before anyone calls find_socket, so indices held elsewhere
    // stay valid.
    mesh->unload();
    EXPECT_EQ(mesh->get_socket_count(), 0u);
    read_and_parse();
    ASSERT_EQ(mesh->get_socket_count(), 5u);
    EXPECT_STREQ(static_cast<_mesh_socket_t*>(mesh->get_socket(3))->name, "GL_Tail");
    EXPECT_EQ(mesh->get_socket(3)->get_bone(), 4);
    EXPECT_EQ(mesh->get_socket(4)->get_bone(), 0);
    EXPECT_EQ(mesh->find_socket("Root"), 4u);
    EXPECT_EQ(mesh->appended_sockets.size(), 2u) << "found again, not recorded twice";
}

}  // namespace
