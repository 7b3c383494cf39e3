// The per-frame draw queues. At most one technique holds queued items at a
// time: submitting to another one flushes the current one first, so the
// screen shows primitives in submission order across techniques while
// items of one kind submitted back to back are batched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef void (*technique_submit_function)(const void* item, uint32_t extra);
typedef void (*technique_function)();
typedef bool (*technique_prepare_function)();

struct render_technique {
    technique_submit_function submit;
    technique_function flush;
    technique_function release;
};

extern std::vector<render_technique> render_techniques;
extern uint32_t current_render_technique;

void ignore_item(const void* item, uint32_t extra);

// Runs prepare; when it accepts, registers the technique and returns its
// id, else 0 (items sent to 0 are dropped).
uint32_t register_render_technique(technique_prepare_function prepare, technique_submit_function submit,
                                   technique_function flush, technique_function release);

// The one way to queue an item.
void submit_to_render_technique(uint32_t id, const void* item, uint32_t extra);

// Counts the host's calls that submit items. Between two items of one call
// nothing else runs, so a technique may reuse what it looked up for the item
// before while the count stays the same.
extern uint32_t render_submission_call;
inline void begin_render_submission_call()
{
    ++render_submission_call;
}

// Draws whatever is queued and leaves the null technique current.
void flush_render_queue();

// Releases every technique in id order and empties the registry.
void release_render_techniques();

// While a host callback runs in the middle of queueing (an icon measured
// during text layout), whatever it submits or flushes is dropped: it would
// otherwise flush the queue that is being filled.
class render_submissions_held {
public:
    render_submissions_held() { ++depth; }
    ~render_submissions_held() { --depth; }
    render_submissions_held(const render_submissions_held&) = delete;
    render_submissions_held& operator=(const render_submissions_held&) = delete;

    static bool active() { return depth != 0; }

private:
    static uint32_t depth;
};
