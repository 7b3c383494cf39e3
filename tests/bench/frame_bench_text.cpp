/*
 * Draws the same 100 lines of text through the Direct3D double and reports two things: whether the
 * draw calls reach the computed minimum, and the CPU time a glyph costs. Both parts use one module
 * run, and their order matters: the counts need the double's call log, which is switched off,
 * along with real drawing, before the timing starts. Missed goals are only printed.
 */
#include "tests/bench/frame_bench_text.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tests/bench/frame_bench_support.h"
#include "tools/bitmap_font_fixtures.h"

namespace frame_bench {

namespace {

constexpr int commands = 100;
constexpr int glyphs_per_command = 50;
constexpr int32_t text_size = 16;
constexpr int32_t other_size = 17;
constexpr double text_goal_ns = 150.0;

struct text_line {
    std::string text;
    int32_t x, y;
};

// Each line starts one letter later than the last, "ABC..." then "BCD...", so only 26 different
// glyphs occur. Lines fill two columns 320 apart in rows 9 apart; the last, i = 99, lands at x
// 320, y 441, inside the 480-pixel window.
std::vector<text_line> bench_lines()
{
    std::vector<text_line> lines;
    for (int i = 0; i < commands; ++i) {
        std::string text;
        for (int k = 0; k < glyphs_per_command; ++k)
            text += char('A' + (i + k) % 26);
        lines.push_back({text, (i % 2) * 320, (i / 2) * 9});
    }
    return lines;
}

// Sizes by command: one font throughout, or two fonts in runs of ten
// commands.
int32_t size_of(int command, bool two_fonts)
{
    // Commands 0 to 9 get size 16, 10 to 19 size 17, 20 to 29 size 16 again. The size is what
    // selects the font, as each is registered under its own.
    return two_fonts && (command / 10) % 2 == 1 ? other_size : text_size;
}

void draw_lines(shell_t* shell, const std::vector<text_line>& lines, bool two_fonts)
{
    for (size_t i = 0; i < lines.size(); ++i)
        shell->draw_text(size_of(int(i), two_fonts), lines[i].text.c_str(), int32_t(lines[i].text.size()),
                         lines[i].x, lines[i].y, 0xFFFFFFFF, 0, -32767, 0xFF000000);
}

struct text_draws {
    unsigned draws = 0;
    uint64_t glyphs = 0;  // fill draws' quads
};

text_draws count_draws(const direct3d_double& d3d)
{
    text_draws out;
    for (const device_call& call : d3d.device_calls)
        if (call.method == device_method::draw_indexed_primitive) {
            ++out.draws;
            // args[5] is the primitive count of DrawIndexedPrimitive, and a quad is two triangles.
            // A fill and a border draw of 2000 triangles each add up to 2000 quads, halved below
            // to 1000 glyphs.
            out.glyphs += call.args[5] / 2;
        }
    out.glyphs /= 2;  // each glyph is drawn twice: fill and border
    return out;
}

}  // namespace

bool run_text_bench(HWND window, temp_folder& folder)
{
    // One font file under two names: the module has two fonts to switch between, while the glyphs
    // and their cost stay equal.
    const std::vector<uint8_t> font = build_bitmap_font_file(coded_bitmap_font(13, 15, gbk_single_byte_table()));
    folder.write("bench_a.fnt", font);
    folder.write("bench_b.fnt", font);
    const std::vector<text_line> lines = bench_lines();
    const uint32_t glyphs = commands * glyphs_per_command;
    const run_lengths lengths;

    module_run module(window, true);
    if (!module.started())
        return false;
    shell_t* shell = module.shell();
    // Not null here: with the double in use, started() is true only when the double was found.
    direct3d_double& d3d = *module.direct3d();
    shell->register_font("bench_a.fnt", 134, text_size);
    shell->register_font("bench_b.fnt", 134, other_size);

    std::printf("\n(d) text: %u glyphs a frame in %d draw_text commands of a generated bitmap font, cached\n",
                glyphs, commands);
    const uint32_t per_batch = uint32_t(max_batched_quad_count);  // one-pass: 128 bytes a glyph
    for (int two_fonts = 0; two_fonts < 2; ++two_fonts) {
        // Three uncounted frames first, so that the counted one draws glyphs already cached.
        for (int f = 0; f < 3; ++f) {
            shell->begin_frame(0, 0);
            draw_lines(shell, lines, two_fonts != 0);
            shell->end_frame();
            pump_messages();
        }
        // Drops the calls of the warm-up frames, leaving exactly one frame in the log for
        // count_draws.
        d3d.device_calls.clear();
        shell->begin_frame(0, 0);
        draw_lines(shell, lines, two_fonts != 0);
        shell->end_frame();
        pump_messages();
        const text_draws seen = count_draws(d3d);
        // Fill and border per batch; a batch per font run, split where the
        // shared buffer's glyphs end.
        const uint32_t runs = two_fonts ? 10 : 1;
        const uint32_t per_run = glyphs / runs;
        // Rounds up to whole batches, then doubles for fill and border. One font: 5000 glyphs in
        // batches of 1000 make 5, so 10 draws. Two fonts: 10 runs of 500 need one batch each, so
        // 20.
        const uint32_t minimum = 2 * runs * ((per_run + per_batch - 1) / per_batch);
        std::printf("draw calls, %s: %u (minimum %u), glyphs drawn %llu/%u %s\n",
                    two_fonts ? "two fonts in runs of 10 commands" : "one font", seen.draws, minimum,
                    static_cast<unsigned long long>(seen.glyphs), glyphs,
                    seen.draws == minimum && seen.glyphs == glyphs ? "met" : "MISSED");
    }

    // Recording would add its own cost to every timed call and grow the log through hundreds of
    // frames.
    d3d.script.device.record_calls = false;
    d3d.script.device.elide_draws = true;
    d3d.script.device.elide_clears_and_presents = true;
    const stopwatch clock;
    std::vector<double> empty, submit, flush, whole, empty_end;
    // An empty and a full frame alternate in each pass, so slow drift in the machine's speed falls
    // on both and cancels in the subtraction.
    for (int f = 0; f < lengths.cpu_warm_up + lengths.cpu_frames; ++f) {
        int64_t t0 = clock.now();
        shell->begin_frame(0, 0);
        int64_t t1 = clock.now();
        shell->end_frame();
        int64_t t2 = clock.now();
        pump_messages();
        // Worked out now because t0 to t2 are reused for the full frame. Message pumping stays
        // outside both spans.
        const double empty_whole = clock.ns(t2 - t0), empty_flush = clock.ns(t2 - t1);
        t0 = clock.now();
        shell->begin_frame(0, 0);
        t1 = clock.now();
        draw_lines(shell, lines, false);
        const int64_t submitted = clock.now();
        shell->end_frame();
        t2 = clock.now();
        pump_messages();
        // Warm-up passes run the whole body and only their samples are dropped.
        if (f < lengths.cpu_warm_up)
            continue;
        empty.push_back(empty_whole);
        empty_end.push_back(empty_flush);
        submit.push_back(clock.ns(submitted - t1));
        flush.push_back(clock.ns(t2 - submitted));
        whole.push_back(clock.ns(t2 - t0));
    }
    // What the text adds to an empty frame, shared among the glyphs: medians of 600000 and 50000
    // ns would give 550000 / 5000 = 110 ns.
    const double module_ns = (median(whole) - median(empty)) / glyphs;
    // Layout has nothing subtracted because an empty frame has no draw_text span; flush is taken
    // less an empty end_frame.
    std::printf("CPU per glyph, draws elided (medians of %d frames): layout %.1f ns, flush %.1f ns, module %.1f ns "
                "(goal at most %.0f: %s)\n",
                lengths.cpu_frames, median(submit) / glyphs, (median(flush) - median(empty_end)) / glyphs,
                module_ns, text_goal_ns, module_ns <= text_goal_ns ? "met" : "MISSED");
    return true;
}

}  // namespace frame_bench
