// The demo's placed objects, made and drawn through the shell interface
// only: a placed model, a board, a moving model leaving an afterimage
// trail, and four effects (a flat quad, a billboard, a spinning ring and a
// dome). The scene sits in the world under the default camera, over the
// green ground box and beside it.
#pragma once

class shell_t;
class space_obj_shell_t;
class effect_instance_shell_t;

// Writes the mesh, material, texture, board and effect files beside the
// program. False when one cannot be written.
bool write_object_files();

class object_scene {
public:
    // Creates every object; an object the module does not hand out (null)
    // is reported once and left out of the scene.
    explicit object_scene(shell_t* shell);
    ~object_scene();
    object_scene(const object_scene&) = delete;
    object_scene& operator=(const object_scene&) = delete;

    void draw(int frame, int frame_count);

private:
    shell_t* shell_;
    space_obj_shell_t* model_ = nullptr;
    space_obj_shell_t* mover_ = nullptr;
    space_obj_shell_t* board_ = nullptr;
    static constexpr int effect_count = 4;
    effect_instance_shell_t* effects_[effect_count] = {};
};
