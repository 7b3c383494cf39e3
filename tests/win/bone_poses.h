// Bone poses for the skinned-drawing tests and benchmarks: turns about the
// scene's y axis and an animation set that holds a pose for each bone.
#pragma once

#include <string>
#include <vector>

#include "platform/d3dx_math.h"
#include "tools/animation_fixtures.h"

// A turn by angle about the vertical line through (x, 0, 0).
inline D3DXMATRIX turn_about_y_at(float angle, float x)
{
    D3DXMATRIX to, turn, back, out;
    D3DXMatrixTranslation(&to, -x, 0, 0);
    D3DXMatrixRotationY(&turn, angle);
    D3DXMatrixTranslation(&back, x, 0, 0);
    D3DXMatrixMultiply(&out, &to, &turn);
    return *D3DXMatrixMultiply(&out, &out, &back);
}

inline D3DXMATRIX identity_matrix()
{
    D3DXMATRIX m;
    return *D3DXMatrixIdentity(&m);
}

// One animation, "bend", of two frames 100 ms apart: bone b ("Bone<b>")
// holds poses[b] at both.
inline animation_fixture held_pose_animation(const std::vector<D3DXMATRIX>& poses)
{
    std::vector<std::string> names;
    for (size_t b = 0; b < poses.size(); ++b)
        names.push_back("Bone" + std::to_string(b));
    animation_fixture_record record = animation_fixture_animation("bend", names, 2, 100.0f);
    for (const D3DXMATRIX& pose : poses)
        for (int frame = 0; frame < 2; ++frame)
            for (int i = 0; i < 16; ++i)
                record.matrices.push_back((&pose._11)[i]);
    animation_fixture set;
    set.records.push_back(record);
    return set;
}
