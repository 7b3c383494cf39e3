// Afterimage trails of placed models and effects, kept up each frame the
// object is drawn: a free object leaves a frozen copy of itself every
// interval, an attached model's trail mirrors its parent's snapshot for
// snapshot, an attached effect keeps what it holds, and the snapshots fade
// from transparent (oldest) towards the newest. Portable: the caller
// submits the snapshots.
#pragma once

#include <cstddef>
#include <cstdint>

class model_shell_t;
class _effect_instance_shell_t;

// Beyond this length the alpha steps stop being distinct and memory would
// grow without bound.
constexpr uint32_t trail_length_limit = 255;

// Snapshots a trail keeps at most: its length capped, plus one.
uint32_t trail_capacity(uint32_t trail_length);

// Texture factor of snapshot i (0 = oldest) of n: alpha i / n x 255,
// rounded down, over white.
uint32_t trail_tint(size_t i, size_t n);

// The upkeep after the object itself was submitted at clock (ms). False,
// with the trail untouched, unless trails are enabled and the object's
// trail is on; true: its snapshots are to be drawn, oldest first.
bool keep_model_trail(model_shell_t& model, float clock);
bool keep_effect_trail(_effect_instance_shell_t& instance, float clock);
