// The placed objects the host holds: handed out and not yet released, each
// with its kind. A pointer from the host (a record's object, an attach
// parent) is looked up here before anything is read through it, so a
// released, foreign or stale pointer, or an object of another kind, is
// never dereferenced. Main thread only.
#pragma once

#include <cstdint>

enum class live_kind : uint8_t {
    model,            // a space_obj_shell_t of a placed model
    model_record,     // the model_t inside a live placed model
    effect_instance,  // an effect_instance_shell_t
    board,            // a space_obj_shell_t of a placed board
};

// May throw std::bad_alloc; an address already known takes the new kind.
void register_live_object(const void* address, live_kind kind);
void unregister_live_object(const void* address);
bool is_live_object(const void* address, live_kind kind);
// Every live address of a kind. visit must not register or unregister.
void for_each_live_object(live_kind kind, void (*visit)(const void* address, void* context), void* context);
