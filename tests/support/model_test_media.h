// Meshes, animation sets and materials for the placed-model code, made from
// the fixture generators and reached through a stand-in of the media access
// (usable outside gtest, by benchmarks too): handles name them by kind and
// name, and content can be taken away and given back as expiry and
// reloading do.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/animation_set_media.h"
#include "model/material.h"
#include "model/mesh_media.h"
#include "model/model_media_access.h"
#include "platform/d3dx_buffer.h"
#include "tools/animation_fixtures.h"
#include "tools/mesh_fixtures.h"

// A material without subsets. One instance stands behind every material handle.
class test_material final : public material_t {
public:
    uint32_t get_subset_count() override { return 0; }
    material_subset_t* get_subset(uint32_t) override { return nullptr; }
};

// While an object of this class lives, model_media points at its find and acquire, and the
// destructor puts the saved access back. Those two are plain functions and reach the object
// through current(), so only one may live at a time.
class model_test_media {
public:
    static constexpr uint32_t mesh_type = uint32_t(model_media_kind::mesh),
                              material_type = uint32_t(model_media_kind::material),
                              animation_set_type = uint32_t(model_media_kind::animation_set);

    // Type and name together identify an entry. The file bytes are kept so that the content can be
    // parsed again after an unload.
    struct entry {
        uint32_t type;
        std::string name;
        std::vector<uint8_t> file;
        media_t* media = nullptr;  // null for a material
        bool loaded = false;
        uint32_t palette_size = 0;
        uint32_t fvf = 0x102;
    };

    model_test_media()
    {
        current() = this;
        saved_access_ = model_media;
        model_media = {find, acquire};
    }
    ~model_test_media()
    {
        for (entry& e : entries)
            if (e.media)
                e.media->destroy();
        model_media = saved_access_;
        current() = nullptr;
    }
    // A copy would destroy the same media a second time, and current() would still point at the
    // original.
    model_test_media(const model_test_media&) = delete;
    model_test_media& operator=(const model_test_media&) = delete;

    // palette_size > 0 with fvf 0: the shader path's mesh.
    media_handle add_mesh(const std::string& name, const mesh_fixture& mesh, uint32_t palette_size = 0,
                          uint32_t fvf = 0x102)
    {
        // The reference points into the entries vector and holds only until another entry is
        // added. Nothing between here and handle_of adds one.
        entry& e = make(mesh_type, name);
        e.file = build_mesh_file(mesh);
        e.media = create_mesh_media(name.c_str(), 0);
        e.palette_size = palette_size;
        e.fvf = fvf;
        load(e);
        return handle_of(e);
    }
    media_handle add_animation_set(const std::string& name, const animation_fixture& set)
    {
        entry& e = make(animation_set_type, name);
        e.file = build_animation_file(set);
        e.media = create_animation_set_media(name.c_str(), 0);
        load(e);
        return handle_of(e);
    }
    media_handle add_material(const std::string& name)
    {
        entry& e = make(material_type, name);
        // A material has no file to parse, so it counts as loaded at once.
        e.loaded = true;
        return handle_of(e);
    }

    // Expiry: the content goes, the handle stays.
    void unload(const std::string& name)
    {
        // Looks up by name alone, so names should differ across kinds: the first entry with this
        // name is the one unloaded.
        entry& e = *lookup(name);
        if (e.media)
            e.media->unload();
        e.loaded = false;
    }
    void reload(const std::string& name)
    {
        entry& e = *lookup(name);
        // The old content goes first, then the bytes kept in the entry are parsed afresh.
        if (e.media)
            e.media->unload();
        load(e);
    }
    mesh_media_t* mesh(const std::string& name) { return static_cast<mesh_media_t*>(lookup(name)->media); }
    animation_set_media_t* animation_set(const std::string& name)
    {
        return static_cast<animation_set_media_t*>(lookup(name)->media);
    }

    // Entries are never removed here, so a handle keeps its meaning while the vector grows.
    // Pointers to entries do not.
    std::vector<entry> entries;  // handle = index + 1
    // Goes up for every acquire that is willing to wait, even when it ends in null.
    int waiting_acquisitions = 0;
    test_material material;

private:
    static model_test_media*& current()
    {
        static model_test_media* instance = nullptr;
        return instance;
    }
    // Works on the address, so e must be the element itself and not a copy. The third entry gives
    // 2 + 1 = 3, which leaves 0 free to mean no handle.
    media_handle handle_of(const entry& e) const { return media_handle(&e - entries.data() + 1); }
    entry* lookup(const std::string& name)
    {
        for (entry& e : entries)
            if (e.name == name)
                return &e;
        std::fprintf(stderr, "no test media %s\n", name.c_str());
        // Ends the program instead of returning null, so callers use the result without a check.
        std::abort();
    }
    entry& make(uint32_t type, const std::string& name)
    {
        for (entry& e : entries)
            if (e.type == type && e.name == name)
                return e;
        entries.push_back(entry{type, name, {}, nullptr, false, 0, 0x102});
        return entries.back();
    }
    void load(entry& e)
    {
        // Does the work of the read and parse steps by hand: the kept bytes go into a buffer,
        // which is handed to the media and not released here.
        ID3DXBuffer* buffer = nullptr;
        if (D3DXCreateBuffer(uint32_t(e.file.size()), &buffer) != S_OK)
            std::abort();
        std::memcpy(buffer->GetBufferPointer(), e.file.data(), e.file.size());
        if (e.type == mesh_type) {
            auto* mesh = static_cast<mesh_media_t*>(e.media);
            mesh->file_data = buffer;
            mesh->parse();
            // No device here: the geometry is only what posing reads of it.
            mesh->geometry = new mesh_geometry;
            mesh->geometry->palette_size = e.palette_size;
            mesh->geometry->fvf = e.fvf;
            // Asked for only after parse(), as the bones come from the file. A mesh without skin
            // bones gets 0.
            mesh->geometry->max_influences = mesh->get_skin_bone_count() ? 2 : 0;
        } else {
            auto* set = static_cast<animation_set_media_t*>(e.media);
            set->file_buffer = buffer;
            set->parse();
        }
        e.loaded = true;
    }
    static media_handle find(model_media_kind kind, const char* name)
    {
        const uint32_t type = uint32_t(kind);
        model_test_media& self = *current();
        // An unknown name gets an entry too, unloaded and without media, so its handle is valid
        // but acquires null. Adding content under that name later fills the same entry, and the
        // handle starts to work.
        self.make(type, name ? name : "");
        for (entry& e : self.entries)
            if (e.type == type && e.name == (name ? name : ""))
                return self.handle_of(e);
        return 0;
    }
    static void* acquire(media_handle handle, bool wait)
    {
        model_test_media& self = *current();
        if (wait)
            ++self.waiting_acquisitions;
        if (handle == 0 || handle > self.entries.size())
            return nullptr;
        entry& e = self.entries[handle - 1];
        if (!e.loaded)
            return nullptr;
        // Of the loaded entries only materials lack media. The cast to material_t matters because
        // the caller gets a bare void pointer.
        if (!e.media)
            return e.type == material_type ? static_cast<material_t*>(&self.material) : nullptr;
        return e.media->get_interface();
    }

    model_media_access saved_access_;
};

inline D3DXMATRIX test_translation(float x, float y, float z)
{
    D3DXMATRIX m;
    return *D3DXMatrixTranslation(&m, x, y, z);
}

// The matrix must be invertible: D3DXMatrixInverse returns null for a singular one, and the result
// is dereferenced.
inline D3DXMATRIX test_inverse(const D3DXMATRIX& m)
{
    D3DXMATRIX out;
    return *D3DXMatrixInverse(&out, nullptr, &m);
}

// A bone whose bind pose (in mesh space) is `bind`.
inline mesh_fixture_bone test_bone(const std::string& name, const std::string& parent, const D3DXMATRIX& bind,
                                   bool skin = false)
{
    mesh_fixture_bone bone;
    bone.name = name;
    bone.parent = parent;
    // The offset undoes the bind pose. For a bind that moves by (0, 5, 0) it moves by (0, -5, 0),
    // and the two multiply to the identity.
    bone.offset = test_inverse(bind);
    if (skin)
        add_influences(bone, 0, 4, 0.5f);
    return bone;
}

inline mesh_fixture_socket test_socket(const std::string& name, const std::string& bone, const D3DXMATRIX& matrix)
{
    mesh_fixture_socket socket;
    socket.name = name;
    socket.bone = bone;
    socket.matrix = matrix;
    return socket;
}

// One quad; the given skeleton.
inline mesh_fixture test_skeleton_mesh(std::vector<mesh_fixture_bone> bones, std::vector<mesh_fixture_socket> sockets)
{
    mesh_fixture mesh = grid_mesh_fixture(1, 1);
    mesh.has_skeleton = true;
    mesh.bones = std::move(bones);
    mesh.sockets = std::move(sockets);
    return mesh;
}

// Gives the largest absolute difference between matching elements, for comparing with a tolerance.
inline float test_max_difference(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    float worst = 0;
    for (int i = 0; i < 16; ++i) {
        const float d = std::fabs(a.m[i / 4][i % 4] - b.m[i / 4][i % 4]);
        // A NaN difference becomes infinity. No later element can exceed that, so a bad matrix
        // fails any finite tolerance instead of slipping through the comparison.
        worst = d > worst || d != d ? (d != d ? INFINITY : d) : worst;
    }
    return worst;
}
