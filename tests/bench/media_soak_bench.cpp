// A soak of the media cache: 10,000 acquisitions spread over 2,000 media
// of small content, the loader on, expiry at every frame. Reports the peak
// resident memory and how many contents are still alive after shut-down
// (which must be 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/frame_clock.h"
#include "base/settings.h"
#include "media/loader.h"
#include "media/media_table.h"

namespace {

// Each benchmark iteration runs a whole life of the media cache: it creates the loader, registers
// the types, makes 2,000 handles, acquires them in a repeatable scattered order and releases
// everything. A soak_media adds one here when its content is made and takes one off when it is
// freed, so what remains after release_all_media is the number still held. The counter is atomic
// because the loader thread and the main thread both touch it.
std::atomic<long> live_contents{0};

// Stands for a small texture: 4 KiB of content made on the loader thread.
class soak_media final : public media_t {
public:
    void read() override
    {
        content_ = new std::vector<uint8_t>(4096, 0x5A);
        ++live_contents;
    }
    void parse() override {}
    void create_device_objects() override {}
    void finish() override {}
    void unload() override
    {
        // The null test lets unload run twice, as when destroy follows an earlier unload, without
        // lowering the count twice.
        if (content_) {
            delete content_;
            content_ = nullptr;
            --live_contents;
        }
    }
    void destroy() override
    {
        unload();
        delete this;
    }
    void* get_interface() override { return content_; }
    void on_device_lost() override {}

private:
    std::vector<uint8_t>* content_ = nullptr;
};

media_t* create_soak_media(const char*, uintptr_t)
{
    return new soak_media;
}

long peak_resident_kib()
{
    // Stays -1 if the status file cannot be opened or has no such line. The value is the
    // high-water mark of the whole process, so it never falls between iterations.
    long peak = -1;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), status))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                peak = std::atol(line + 6);
        std::fclose(status);
    }
    return peak;
}

void media_soak(benchmark::State& state)
{
    settings = settings_block();
    settings.media_guarantee_period = 1;
    long leaked = 0;
    for (auto _ : state) {
        frame_clock = 0.0f;
        loader = create_loader(1);
        register_media_type(return_true, create_dummy_media, do_nothing);
        find_or_create_media(0, "", 0);
        const uint32_t type = register_media_type(return_true, create_soak_media, do_nothing);
        std::vector<media_handle> handles;
        for (int i = 0; i < 2000; ++i)
            handles.push_back(find_or_create_media(type, ("texture_" + std::to_string(i) + ".png").c_str(), 0));
        uint32_t pick = 12345;
        for (int i = 0; i < 10000; ++i) {
            // The low bits of this generator repeat quickly (the lowest just alternates), so the
            // index is taken from bit 8 up.
            pick = pick * 1103515245u + 12345u;
            void* out = nullptr;
            acquire_media(handles[(pick >> 8) % handles.size()], (i % 7) == 0, &out);
            // 10,000 acquisitions make 500 frames, which brings the clock to 8,000.
            if (i % 20 == 19) {
                frame_clock += 16.0f;  // a frame
                expire_media();
            }
        }
        release_all_media();
        leaked += live_contents.load();
    }
    state.counters["peak_resident_KiB"] = static_cast<double>(peak_resident_kib());
    state.counters["contents_alive_after_shutdown"] = static_cast<double>(leaked);
    state.SetItemsProcessed(state.iterations() * 10000);
}

}  // namespace

BENCHMARK(media_soak)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
