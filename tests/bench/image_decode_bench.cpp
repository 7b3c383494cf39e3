// Decoding a 1024 x 1024 PNG and JPEG through decode_image, against the
// same file decoded by libpng or libjpeg alone into a plain byte buffer:
// as RGB (the library's own output) and as the B, G, R, A bytes of the
// A8R8G8B8 words the stand-in makes. The stand-in's own cost is the
// difference from the second.
#include <benchmark/benchmark.h>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/image/decoded_image.h"
#include "platform/image/jpeg_library.h"
#include "tools/image_fixtures.h"

namespace {

constexpr uint32_t side = 1024;

const std::vector<uint8_t>& png_file()
{
    // Encoded on the first call and kept. The benchmarks fetch the file before their timed loop,
    // so encoding is not measured.
    static const std::vector<uint8_t> file = encode_png(photo_pixels(side, side), side, side, false);
    return file;
}

const std::vector<uint8_t>& jpeg_file()
{
    static const std::vector<uint8_t> file = encode_jpeg(photo_pixels(side, side), side, side, jpeg_options{});
    return file;
}

void stand_in(benchmark::State& state, const std::vector<uint8_t>& file)
{
    for (auto _ : state) {
        // Made anew in each iteration, so allocating and freeing the pixels is part of the
        // measured time.
        decoded_image image;
        if (!decode_image(file.data(), file.size(), &image))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.pixels.data());
    }
    // Items are pixels, 1048576 per iteration, while bytes count the compressed file, so the byte
    // rate is that of the input.
    state.SetItemsProcessed(state.iterations() * side * side);
    state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}

struct png_memory {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void png_read_memory(png_structp png, png_bytep dest, png_size_t count)
{
    auto* source = static_cast<png_memory*>(png_get_io_ptr(png));
    // pos never passes size, so the subtraction can't wrap, whereas adding count to pos could.
    if (count > source->size - source->pos)
        png_error(png, "short");
    std::memcpy(dest, source->data + source->pos, count);
    source->pos += count;
}

// libpng requires its error handler not to return. This one jumps to the setjmp in libpng_alone
// without printing the message.
void png_stop(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// The vectors belong to the caller, so the jump out of a failed read passes over no local
// destructors.
bool libpng_alone(const std::vector<uint8_t>& file, bool argb, std::vector<uint8_t>* rgb, std::vector<png_bytep>* rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_stop, nullptr);
    png_infop info = png_create_info_struct(png);
    png_memory source{file.data(), file.size(), 0};
    // Set before the first read call, since an error in any of them lands here. The structs exist
    // by then and can be destroyed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, png_read_memory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const size_t channels = argb ? 4 : 3;
    if (argb) {
        png_set_bgr(png);
        // The filler goes after the reversed colour, so a pixel of red 10, green 20, blue 30 comes
        // out as 30, 20, 10, 255.
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    rgb->resize(size_t(width) * height * channels);
    rows->resize(height);
    // The row pointers are taken after the resize, which may move the buffer.
    for (png_uint_32 y = 0; y < height; ++y)
        (*rows)[y] = rgb->data() + size_t(y) * width * channels;
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct jpeg_stop {
    // Must stay the first member: jpeg_stop_now casts the library's pointer to the manager back to
    // the whole struct to reach the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpeg_stop_now(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<jpeg_stop*>(cinfo->err)->jump, 1);
}

bool libjpeg_alone(const std::vector<uint8_t>& file, bool argb, std::vector<uint8_t>* rgb)
{
    jpeg_decompress_struct cinfo;
    jpeg_stop stop;
    cinfo.err = jpeg_std_error(&stop.manager);
    // Replaces the default handler, which would end the process.
    stop.manager.error_exit = jpeg_stop_now;
    if (setjmp(stop.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The library reads straight from the file's bytes, so they must outlive the decoding.
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Has to stand between these two calls: reading the header picks a default colour space, and
    // starting the decoder fixes the output format. JCS_EXT_BGRA is a libjpeg-turbo extension.
    cinfo.out_color_space = argb ? JCS_EXT_BGRA : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const size_t channels = argb ? 4 : 3;
    rgb->resize(size_t(cinfo.output_width) * cinfo.output_height * channels);
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the next
    // row's address.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb->data() + size_t(cinfo.output_scanline) * cinfo.output_width * channels;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void png_stand_in(benchmark::State& state)
{
    stand_in(state, png_file());
}

void png_libpng_alone(benchmark::State& state, bool argb)
{
    const std::vector<uint8_t>& file = png_file();
    for (auto _ : state) {
        std::vector<uint8_t> rgb;
        std::vector<png_bytep> rows;
        if (!libpng_alone(file, argb, &rgb, &rows))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
    state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}

void jpeg_stand_in(benchmark::State& state)
{
    stand_in(state, jpeg_file());
}

void jpeg_libjpeg_alone(benchmark::State& state, bool argb)
{
    const std::vector<uint8_t>& file = jpeg_file();
    for (auto _ : state) {
        std::vector<uint8_t> rgb;
        if (!libjpeg_alone(file, argb, &rgb))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
    state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}

}  // namespace

BENCHMARK(png_stand_in)->Unit(benchmark::kMillisecond);
// The captured flag picks the output: false gives three bytes a pixel, true four.
BENCHMARK_CAPTURE(png_libpng_alone, rgb, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(png_libpng_alone, argb, true)->Unit(benchmark::kMillisecond);
BENCHMARK(jpeg_stand_in)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(jpeg_libjpeg_alone, rgb, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(jpeg_libjpeg_alone, argb, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
