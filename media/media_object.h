// The base of every cached resource: content loaded in up to four steps,
// unloaded again when unused, destroyed only at shut-down.
#pragma once

#include <cstdint>

// The unit of work of the background loader.
class task_t {
public:
    virtual void read() = 0;
    virtual void parse() = 0;
    virtual void create_device_objects() = 0;

protected:
    ~task_t() = default;
};

enum task_state : uint32_t {
    task_state_idle = 0,    // no content
    task_state_queued = 1,  // in the loader's hands
    task_state_loaded = 2,  // back from the loader; main-thread steps due
    task_state_ready = 3,   // done; get_interface gives the result
};

class media_t : public task_t {
public:
    virtual void finish() = 0;
    // Releases everything loaded; safe on a partly loaded media and twice.
    virtual void unload() = 0;
    // Releases the content and frees the object.
    virtual void destroy() = 0;
    // The public interface while the content exists, else null.
    virtual void* get_interface() = 0;
    // Before a device reset: release default-pool objects.
    virtual void on_device_lost() = 0;

    // Drives the media towards readiness as far as `wait` allows. True with
    // *out = get_interface() (null when loading failed); false while the
    // content is on its way, *out untouched.
    bool ensure_ready(bool wait, void** out);

    void submit();
    bool collect_finished(bool wait);
    void load_now();

    uint32_t state = task_state_idle;

protected:
    ~media_t() = default;
};

// The placeholder media: loads nothing, has no interface.
class dummy_media_t final : public media_t {
public:
    void read() override {}
    void parse() override {}
    void create_device_objects() override {}
    void finish() override {}
    void unload() override {}
    void destroy() override { delete this; }
    void* get_interface() override { return nullptr; }
    void on_device_lost() override {}
};

media_t* create_dummy_media(const char* name, uintptr_t arg);

void do_nothing();
bool return_true();

// Runs one loader step, turning anything thrown into a failed load: an
// exception must not end the process or leave half-made content behind.
template <typename step>
void run_media_step(media_t* media, step run)
{
    try {
        run();
    } catch (...) {
        try {
            media->unload();
        } catch (...) {
        }
    }
}
