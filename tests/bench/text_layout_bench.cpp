// Text layout's throughput in characters per second: plain text, then the
// same characters with colour codes, with wrapping (word breaks), and with
// wrapping and justification, each into a queue emptied between commands
// as the text technique's flush empties it. The ratio of each case to the
// plain one is the cost of its feature.
#include <benchmark/benchmark.h>

#include <string>

#include "sprite_font/text_layout.h"
#include "tests/support/fake_text_font.h"

namespace {

constexpr int words = 40;

// Words of five letters separated by single spaces; with colours, every
// word in a colour of its own and back.
std::string bench_text(bool colours)
{
    std::string text;
    for (int w = 0; w < words; ++w) {
        if (w > 0)
            text += ' ';
        if (colours)
            text += std::string("\x02\x10\x80\xF0", 4);
        for (int k = 0; k < 5; ++k)
            text += char('a' + (w + k) % 26);
        if (colours)
            text += '\x03';
    }
    return text;
}

int characters_of(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += static_cast<unsigned char>(c) >= 0x20;
    return n;
}

enum bench_case { plain, colour_codes, wrapping, justified };

void lay_out(benchmark::State& state, bench_case kind)
{
    fake_text_font font;
    text_queue queue;
    const std::string text = bench_text(kind == colour_codes);
    text_layout_options options{};
    options.word_wrap = kind == wrapping || kind == justified;
    options.text_justification = kind == justified;
    text_command command{};
    command.font = 1;
    command.text = text.c_str();
    command.length = uint32_t(text.size());
    command.wrap_width = kind == wrapping || kind == justified ? 100 : text_no_wrap;
    command.end_line = text_no_end_line;
    command.line_height = 13;
    command.char_size = 12;
    command.fill_colour = 0xFFFFFFFF;
    command.border_colour = 0xFF000000;
    command.icon_scale = 1.0f;
    command.flags = kind == colour_codes ? uint32_t(text_colour_codes) : 0u;
    for (auto _ : state) {
        lay_out_text(command, font, nullptr, options, queue);
        benchmark::DoNotOptimize(queue.glyphs.data());
        queue.clear();
    }
    // The same characters in every case: the codes' bytes are not counted.
    state.SetItemsProcessed(int64_t(state.iterations()) * characters_of(bench_text(false)));
}

void plain_text(benchmark::State& state)
{
    lay_out(state, plain);
}
void colour_coded_text(benchmark::State& state)
{
    lay_out(state, colour_codes);
}
void wrapped_text(benchmark::State& state)
{
    lay_out(state, wrapping);
}
void justified_text(benchmark::State& state)
{
    lay_out(state, justified);
}

BENCHMARK(plain_text);
BENCHMARK(colour_coded_text);
BENCHMARK(wrapped_text);
BENCHMARK(justified_text);

}  // namespace

BENCHMARK_MAIN();
