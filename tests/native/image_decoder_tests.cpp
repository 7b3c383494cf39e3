/*
 * Checks the image decoders against fixtures with known pixels, then against the same files cut,
 * patched or damaged. The small writers below change single header fields at fixed offsets or
 * build whole little files, so that each bad file has a known flaw. Cases go through decode_image
 * and, where the flaw concerns the header or the file's size, through read_image_info too, which
 * must then refuse as well. Replacing the global operator new lets one test see how much memory a
 * refused file asked for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/image/decoded_image.h"
#include "platform/image/image_codecs.h"
#include "tools/image_fixtures.h"

// The largest single request to operator new since the last reset: a file
// refused for its claimed size must be refused before its pixels are had.
static std::atomic<size_t> largest_allocation{0};

// Kept out of line: inlined, a delete ending in free() looks mismatched.
__attribute__((noinline)) void* operator new(size_t size)
{
    // Raises the recorded maximum without a lock. A failed exchange reloads seen with the current
    // value, so the loop ends either when this size is stored or when another thread has recorded
    // one at least as large.
    size_t seen = largest_allocation.load(std::memory_order_relaxed);
    while (size > seen && !largest_allocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, while operator new must return a valid pointer even for zero
    // bytes, so at least one byte is requested.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Must be replaced together with operator new, because the memory now comes from malloc and has to
// go back through free.
__attribute__((noinline)) void operator delete(void* p) noexcept
{
    std::free(p);
}

// The sized form needs its own replacement, as the compiler may call either one for the same
// allocation.
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

// Built once on first use and then constant, so references to its entries stay valid for the whole
// run. Tests that change a fixture must work on a copy of its bytes.
const std::vector<image_fixture>& fixtures()
{
    static const std::vector<image_fixture> all = image_fixtures();
    return all;
}

// An unknown name is recorded as a failure, and the first fixture is returned only so that the
// reference is valid. The test carries on with the wrong file but is already marked as failed, so
// look for this message first.
const image_fixture& fixture(const std::string& name)
{
    for (const image_fixture& f : fixtures())
        if (f.name == name)
            return f;
    ADD_FAILURE() << "no fixture " << name;
    return fixtures().front();
}

// Callers that care only about acceptance leave image out and the pixels go to a local scratch
// image.
bool decodes(const std::vector<uint8_t>& bytes, decoded_image* image = nullptr)
{
    decoded_image scratch;
    return decode_image(bytes.data(), bytes.size(), image ? image : &scratch);
}

bool has_info(const std::vector<uint8_t>& bytes)
{
    D3DXIMAGE_INFO info;
    return read_image_info(bytes.data(), bytes.size(), &info);
}

::testing::AssertionResult same_pixels(const image_fixture& f, const decoded_image& got)
{
    // Both size checks come before the loop, which uses one index for both pixel arrays and
    // divides by the width.
    if (got.width != f.expected.width || got.height != f.expected.height)
        return ::testing::AssertionFailure() << got.width << "x" << got.height << " decoded, "
                                             << f.expected.width << "x" << f.expected.height << " expected";
    if (got.pixels.size() != f.expected.pixels.size())
        return ::testing::AssertionFailure() << got.pixels.size() << " pixels";
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        // The tolerance applies to each channel on its own, as lossy formats need. 0xFF102030
        // against 0xFF112030 is off by one in red, though the two words differ by 0x10000. With a
        // tolerance of 0 the match must be exact.
        for (uint32_t shift = 0; shift < 32; shift += 8) {
            const int a = int((got.pixels[i] >> shift) & 0xFF);
            const int b = int((f.expected.pixels[i] >> shift) & 0xFF);
            if (uint32_t(std::abs(a - b)) > f.tolerance) {
                char text[96];
                std::snprintf(text, sizeof(text), "pixel (%u, %u) is %08X, expected %08X",
                              unsigned(i % got.width), unsigned(i / got.width), got.pixels[i], f.expected.pixels[i]);
                return ::testing::AssertionFailure() << text;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Uses EXPECT throughout, so that one run shows every field that differs, each with the fixture's
// name.
void expect_same_info(const D3DXIMAGE_INFO& got, const D3DXIMAGE_INFO& expected, const std::string& name)
{
    EXPECT_EQ(got.Width, expected.Width) << name;
    EXPECT_EQ(got.Height, expected.Height) << name;
    EXPECT_EQ(got.Depth, expected.Depth) << name;
    EXPECT_EQ(got.MipLevels, expected.MipLevels) << name;
    EXPECT_EQ(got.Format, expected.Format) << name;
    EXPECT_EQ(got.ResourceType, expected.ResourceType) << name;
    EXPECT_EQ(got.ImageFileFormat, expected.ImageFileFormat) << name;
}

// The module's rule for "has alpha": the format's alpha bits, these only.
bool module_counts_alpha(D3DFORMAT format)
{
    // Formats with unused high bits, such as X8R8G8B8, end in the default branch along with the
    // DXTn formats. That is why the alpha test below has to pass over DXTn files.
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A16B16G16R16:
        return true;
    default:
        return false;
    }
}

bool is_dxt(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// Overwrites two bytes in place, low byte first, as BMP, TGA and DDS headers store them. The
// caller must make sure that at + 1 lies inside the file; higher bits of the value are dropped.
void put_u16(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

void put_u32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

// High byte first, the order that JPEG and PNG headers use.
void put_u16be(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value >> 8);
    bytes[at + 1] = uint8_t(value);
}

std::vector<uint8_t> bytes_of(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Takes the bytes by value, so the fixture passed in stays whole. A size beyond the end changes
// nothing: cutting never lengthens a file.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size)
{
    bytes.resize(std::min(bytes.size(), size));
    return bytes;
}

// The counterpart of cut: it only ever lengthens, filling with 0x11, so a claimed image has some
// data behind it but far too little.
std::vector<uint8_t> padded(std::vector<uint8_t> bytes, size_t size)
{
    bytes.resize(std::max(bytes.size(), size), 0x11);
    return bytes;
}

// Where a JPEG's frame header (SOF0 or SOF2) begins.
size_t jpeg_frame_at(const std::vector<uint8_t>& jpeg)
{
    // Starts past the two-byte start marker, and the bound keeps the size fields, which end at i +
    // 8, inside the file. It looks at plain bytes and does not walk the segments, so it relies on
    // no earlier segment holding FF C0 or FF C2 in its data.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2))
            return i;
    ADD_FAILURE() << "no frame header";
    return 0;
}

std::vector<uint8_t> jpeg_with_size(std::vector<uint8_t> jpeg, uint32_t width, uint32_t height)
{
    // After the two marker bytes come a length of two bytes and a precision of one, so the height
    // is at frame + 5 and the width, which comes second, at frame + 7.
    const size_t frame = jpeg_frame_at(jpeg);
    put_u16be(jpeg, frame + 5, height);
    put_u16be(jpeg, frame + 7, width);
    return jpeg;
}

// Puts the given IDAT payload under any header at all, valid or not. The chunks are built afresh,
// so a refusal comes from the header values or the payload and not from a stale checksum.
std::vector<uint8_t> png_file(uint32_t width, uint32_t height, uint32_t depth, uint32_t colour_type,
                              const std::vector<uint8_t>& idat)
{
    std::vector<uint8_t> ihdr = {0, 0, 0, 0, 0, 0, 0, 0, uint8_t(depth), uint8_t(colour_type), 0, 0, 0};
    // Each 32-bit size is written as two big-endian halves: 60000 becomes 0x0000 and 0xEA60.
    put_u16be(ihdr, 0, width >> 16), put_u16be(ihdr, 2, width & 0xFFFF);
    put_u16be(ihdr, 4, height >> 16), put_u16be(ihdr, 6, height & 0xFFFF);
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const auto& chunk : {png_chunk("IHDR", ihdr), png_chunk("IDAT", idat), png_chunk("IEND", {})})
        file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

// The payload of a PNG's first IDAT chunk.
std::vector<uint8_t> first_idat(const std::vector<uint8_t>& png, size_t* at = nullptr)
{
    // Walks the chunks after the 8-byte signature: four bytes of length, four of type, the data,
    // then four of CRC, hence the step of 12 + length. Lengths are taken as they stand, so the
    // file passed in must be well formed.
    for (size_t i = 8; i + 8 <= png.size();) {
        const uint32_t length = (uint32_t(png[i]) << 24) | (png[i + 1] << 16) | (png[i + 2] << 8) | png[i + 3];
        if (std::memcmp(&png[i + 4], "IDAT", 4) == 0) {
            // Reports where the chunk's length field starts; the payload begins 8 bytes later.
            if (at)
                *at = i;
            return std::vector<uint8_t>(png.begin() + long(i + 8), png.begin() + long(i + 8 + length));
        }
        i += 12 + length;
    }
    ADD_FAILURE() << "no IDAT";
    return {};
}

// A 4x2 RLE bitmap of sixteen palette entries with the given run data.
std::vector<uint8_t> rle_bitmap(uint32_t compression, const std::vector<uint8_t>& runs)
{
    // File header of 14 bytes, info header of 40, then 16 palette entries of four bytes: the runs
    // start at offset 118, which is also stored as the pixel offset.
    std::vector<uint8_t> file(14 + 40 + 16 * 4, 0);
    file[0] = 'B', file[1] = 'M';
    put_u32(file, 2, uint32_t(file.size() + runs.size()));
    put_u32(file, 10, uint32_t(file.size()));
    put_u32(file, 14, 40);
    put_u32(file, 18, 4);
    put_u32(file, 22, 2);
    put_u16(file, 26, 1);
    // Compression 1 is RLE8 and 2 is RLE4; the bit count has to agree with it, or the file would
    // be refused before its runs are looked at.
    put_u16(file, 28, compression == 1 ? 8 : 4);
    put_u32(file, 30, compression);
    // Stating 16 colours matters for the 8-bit case, where a count of 0 would mean a palette of
    // 256 entries.
    put_u32(file, 46, 16);
    for (int i = 0; i < 16; ++i)
        file[54 + 4 * i] = uint8_t(i * 16);  // blue
    file.insert(file.end(), runs.begin(), runs.end());
    return file;
}

// A 4x2 24-bit RLE TGA with the given packets.
std::vector<uint8_t> rle_targa(const std::vector<uint8_t>& packets)
{
    // Type 10 is run-length coded true colour; width 4 and height 2 are at offsets 12 and 14. The
    // packets therefore have to supply exactly eight pixels of three bytes.
    std::vector<uint8_t> file = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 24, 0};
    file.insert(file.end(), packets.begin(), packets.end());
    return file;
}

std::vector<uint8_t> dds_with_format(uint32_t flags, uint32_t fourcc, uint32_t bits, uint32_t r, uint32_t g,
                                     uint32_t b, uint32_t a)
{
    // Only the pixel format is replaced; the size and the pixel data remain those of a good 32-bit
    // surface.
    std::vector<uint8_t> file = fixture("dds_a8r8g8b8.dds").bytes;
    put_u32(file, 80, flags);
    put_u32(file, 84, fourcc);
    put_u32(file, 88, bits);
    put_u32(file, 92, r), put_u32(file, 96, g), put_u32(file, 100, b), put_u32(file, 104, a);
    return file;
}

// The name goes into the failure message, and the test of huge claims also reads its first five
// characters to tell which size was claimed.
struct bad_file {
    std::string name;
    std::vector<uint8_t> bytes;
};

TEST(image_decoding, every_fixture_decodes_to_its_pixels)
{
    for (const image_fixture& f : fixtures()) {
        decoded_image image;
        ASSERT_TRUE(decodes(f.bytes, &image)) << f.name;
        EXPECT_TRUE(same_pixels(f, image)) << f.name;
        expect_same_info(image.info, f.expected.info, f.name);
    }
}

TEST(image_info, every_fixture_reports_its_size_and_formats)
{
    // A file that fails to decode stops the test at once, while wrong pixels or wrong information
    // let the remaining fixtures run.
    for (const image_fixture& f : fixtures()) {
        D3DXIMAGE_INFO info = {};
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(f.bytes.data(), UINT(f.bytes.size()), &info), D3D_OK) << f.name;
        expect_same_info(info, f.expected.info, f.name);
        D3DXIMAGE_INFO direct = {};
        ASSERT_TRUE(read_image_info(f.bytes.data(), f.bytes.size(), &direct)) << f.name;
        // Both structures start zeroed, so comparing whole memory is meaningful and shows that the
        // D3DX entry point and read_image_info agree in every field.
        EXPECT_EQ(std::memcmp(&direct, &info, sizeof(info)), 0) << f.name;
    }
}

// The module takes "has alpha" from the reported format, so the format must
// say so exactly when some pixel is not opaque. DXTn files report their
// own format, as D3DX does, which the module's table counts as opaque.
TEST(image_info, the_format_has_alpha_exactly_when_the_pixels_do)
{
    for (const image_fixture& f : fixtures()) {
        if (is_dxt(f.expected.info.Format))
            continue;
        const bool translucent = std::any_of(f.expected.pixels.begin(), f.expected.pixels.end(),
                                             [](uint32_t p) { return (p >> 24) != 0xFF; });
        D3DXIMAGE_INFO info = {};
        ASSERT_TRUE(read_image_info(f.bytes.data(), f.bytes.size(), &info)) << f.name;
        // An equality, so it catches both mistakes: translucent pixels under a format without
        // alpha, and a file with only opaque pixels reported as, say, A8R8G8B8.
        EXPECT_EQ(module_counts_alpha(info.Format), translucent) << f.name << " reports format " << info.Format;
    }
}

TEST(image_info, arguments_and_unknown_data)
{
    const std::vector<uint8_t>& bmp = fixture("bmp_24bit.bmp").bytes;
    D3DXIMAGE_INFO info = {};
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(nullptr, 10, &info), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(bmp.data(), 0, &info), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(bmp.data(), UINT(bmp.size()), nullptr), D3DERR_INVALIDCALL);
    // Plain text has no magic, so it also reaches the forms that have none, and their header
    // checks have to turn it away. Bad arguments give INVALIDCALL, unreadable data INVALIDDATA.
    const std::vector<uint8_t> text = bytes_of("just some text, not an image at all");
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(text.data(), UINT(text.size()), &info), D3DXERR_INVALIDDATA);
    EXPECT_FALSE(read_image_info(bmp.data(), bmp.size(), nullptr));
    EXPECT_FALSE(decode_image(bmp.data(), bmp.size(), nullptr));
    EXPECT_FALSE(decode_image(nullptr, 0, nullptr));
    decoded_image image;
    EXPECT_FALSE(decodes(text, &image));
    EXPECT_FALSE(decodes({}, &image));
}

TEST(image_detection, a_bitmap_without_its_file_header_reads_as_a_dib)
{
    for (const image_fixture& f : image_fixtures_of(D3DXIFF_BMP)) {
        // Dropping the 14-byte file header also drops the stored pixel offset, so the decoder has
        // to work out where the pixels start from the info header and the palette.
        const std::vector<uint8_t> dib(f.bytes.begin() + 14, f.bytes.end());
        decoded_image image;
        ASSERT_TRUE(decodes(dib, &image)) << f.name;
        EXPECT_EQ(image.info.ImageFileFormat, D3DXIFF_DIB) << f.name;
        EXPECT_EQ(image.info.Format, f.expected.info.Format) << f.name;
        EXPECT_TRUE(same_pixels(f, image)) << f.name;
    }
}

// The magics are tried first and decide: a file with one is read as that
// form or refused, never passed on to the forms without a magic; and a near
// miss of a magic is nothing at all.
TEST(image_detection, magics_decide_and_near_misses_are_nothing)
{
    std::vector<uint8_t> bmp_with_bad_bits = fixture("bmp_24bit.bmp").bytes;
    // The bit count is 14 bytes into the info header, which itself follows the 14-byte file
    // header, hence offset 28.
    put_u16(bmp_with_bad_bits, 28, 7);
    std::vector<uint8_t> bmp_with_odd_header = fixture("bmp_24bit.bmp").bytes;
    put_u32(bmp_with_odd_header, 14, 41);
    std::vector<uint8_t> dds_with_odd_header = fixture("dds_a8r8g8b8.dds").bytes;
    put_u32(dds_with_odd_header, 4, 123);
    std::vector<uint8_t> png_with_bad_signature = fixture("png_rgb_8.png").bytes;
    png_with_bad_signature[7] = 'x';
    std::vector<uint8_t> jpeg_without_marker = fixture("jpeg_baseline.jpg").bytes;
    // The third byte should be the FF that opens the first marker after the start of the image.
    jpeg_without_marker[2] = 0x00;
    std::vector<uint8_t> ppm_without_space = fixture("ppm_p6_255.ppm").bytes;
    ppm_without_space[2] = '7';
    std::vector<uint8_t> pgm = fixture("ppm_p6_255.ppm").bytes;
    pgm[1] = '5';
    // Data after the header that would make a fine DIB.
    std::vector<uint8_t> bmp_over_dib = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> dib = image_fixtures_of(D3DXIFF_DIB).front().bytes;
    bmp_over_dib.insert(bmp_over_dib.end(), dib.begin(), dib.end());
    put_u16(bmp_over_dib, 28, 7);
    const bad_file cases[] = {
        {"BMP with 7-bit pixels", bmp_with_bad_bits},   {"BMP info header of 41 bytes", bmp_with_odd_header},
        {"DDS header of 123 bytes", dds_with_odd_header}, {"PNG signature off by a byte", png_with_bad_signature},
        {"JPEG without its first marker", jpeg_without_marker}, {"P6 without a space", ppm_without_space},
        {"PGM (P5)", pgm},                               {"bad BMP over a good DIB", bmp_over_dib},
    };
    for (const bad_file& c : cases) {
        EXPECT_FALSE(has_info(c.bytes)) << c.name;
        EXPECT_FALSE(decodes(c.bytes)) << c.name;
    }
}

// Lengths to cut a file at: every one for small files, a dense sample of
// the rest for larger ones.
std::vector<size_t> cut_lengths(size_t size)
{
    std::vector<size_t> lengths;
    // Steps by one below 768 and again once fewer than 32 bytes remain, by seven in between. For
    // 1000 bytes that gives 0 to 768, then 775, 782 and so on to 971, then each length to 999. The
    // full size is never included.
    for (size_t n = 0; n < size; n += (n < 768 || n + 32 > size) ? 1 : 7)
        lengths.push_back(n);
    return lengths;
}

TEST(image_decoding, cut_short_files_fail_or_decode_whole)
{
    for (const image_fixture& f : fixtures()) {
        for (size_t length : cut_lengths(f.bytes.size())) {
            // An exact copy, so that a read past the cut is caught.
            const std::vector<uint8_t> part(f.bytes.begin(), f.bytes.begin() + long(length));
            D3DXIMAGE_INFO info = {};
            const bool info_ok = read_image_info(part.data(), part.size(), &info);
            decoded_image image;
            // A cut file may still decode, for instance when only later mip levels are lost. If it
            // does, the header must have been readable too and both must agree. The reverse is not
            // required: information may be had from a file whose pixels are missing.
            if (decode_image(part.data(), part.size(), &image)) {
                ASSERT_TRUE(info_ok) << f.name << " cut at " << length;
                EXPECT_EQ(image.info.Width, info.Width);
                EXPECT_EQ(image.info.Height, info.Height);
                EXPECT_EQ(image.info.Format, info.Format);
                EXPECT_EQ(image.pixels.size(), size_t(image.width) * image.height);
            }
        }
        // Half a file lacks part of its first image, unless more images
        // follow it (mip levels, cube faces).
        if (f.expected.info.MipLevels == 1 && f.expected.info.ResourceType == D3DRTYPE_TEXTURE) {
            EXPECT_FALSE(decodes(cut(f.bytes, f.bytes.size() / 2))) << f.name;
        }
    }
}

TEST(image_decoding, huge_claims_fail_before_allocating)
{
    // 60000 still fits the 16-bit size fields of TGA and JPEG, yet at four bytes a pixel the image
    // needs 14,400,000,000 bytes, which wraps in 32 bits. The second size, 8000, needs 256,000,000
    // and does not wrap, so a check against overflow alone would let it through.
    constexpr uint32_t huge = 60000;
    std::vector<bad_file> cases;
    auto add = [&](const std::string& name, std::vector<uint8_t> bytes) { cases.push_back({name, std::move(bytes)}); };
    for (uint32_t side : {huge, 8000u}) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side) + " ";
        for (const char* name : {"bmp_24bit.bmp", "bmp_8bit.bmp", "bmp_32bit_v5_alpha.bmp", "bmp_rle4.bmp"}) {
            std::vector<uint8_t> f = fixture(name).bytes;
            put_u32(f, 18, side), put_u32(f, 22, side);
            add(size + name, cut(f, 200));
        }
        for (const char* name : {"dib_8bit.dib", "dib_4bit_rle.dib"}) {
            std::vector<uint8_t> f = fixture(name).bytes;
            // The same fields as in a BMP, 14 bytes earlier because there is no file header.
            put_u32(f, 4, side), put_u32(f, 8, side);
            add(size + name, cut(f, 200));
        }
        for (const char* name : {"tga_24.tga", "tga_rle_24.tga", "tga_mapped_24.tga", "tga_rle_grey.tga"}) {
            std::vector<uint8_t> f = fixture(name).bytes;
            put_u16(f, 12, side), put_u16(f, 14, side);
            add(size + name, cut(f, 200));
        }
        for (const char* magic : {"P6", "P3"})
            add(size + magic, padded(bytes_of(std::string(magic) + "\n" + std::to_string(side) + " " +
                                              std::to_string(side) + "\n255\n"),
                                     200));
        for (const char* name : {"dds_a8r8g8b8.dds", "dds_dxt1.dds", "dds_dxt5.dds"}) {
            std::vector<uint8_t> f = fixture(name).bytes;
            put_u32(f, 12, side), put_u32(f, 16, side);
            // Cut and then padded to the same length, so the file is exactly 200 bytes: the
            // 128-byte header and 72 bytes of data.
            add(size + name, padded(cut(f, 200), 200));
        }
        const std::vector<uint8_t> idat = first_idat(fixture("png_rgb_8.png").bytes);
        add(size + "PNG", png_file(side, side, 8, 2, idat));
        add(size + "16-bit RGBA PNG", png_file(side, side, 16, 6, idat));
        {
            // An IDAT claiming far more than the file holds.
            std::vector<uint8_t> f = png_file(side, side, 8, 2, idat);
            // The signature takes 8 bytes and the IHDR chunk 12 + 13, so the IDAT length field is
            // at offset 33. It now claims 0x7FFFFF00 bytes, close to the largest length a chunk
            // may state.
            f[33] = 0x7F, f[34] = 0xFF, f[35] = 0xFF, f[36] = 0x00;
            add(size + "PNG with a long IDAT claim", cut(f, 200));
        }
        add(size + "JPEG", jpeg_with_size(fixture("jpeg_baseline.jpg").bytes, side, side));
        add(size + "progressive JPEG", jpeg_with_size(fixture("jpeg_progressive.jpg").bytes, side, side));
    }
    for (const bad_file& c : cases) {
        // Reset right before the call, or the copies made while building the cases would count as
        // well.
        largest_allocation = 0;
        EXPECT_FALSE(decodes(c.bytes)) << c.name;
        // One MiB leaves room for small working buffers, but is far below the 256,000,000 bytes
        // that even the smaller claim would need for its pixels.
        EXPECT_LT(largest_allocation.load(), size_t(1) << 20) << c.name;
        // Names begin with the claimed side. Only the larger claim must be refused by
        // read_image_info too; for 8000 the test asks nothing of it.
        if (c.name.compare(0, 5, "60000") == 0) {
            EXPECT_FALSE(has_info(c.bytes)) << c.name;
        }
    }
}

TEST(image_decoding, empty_images_are_refused)
{
    std::vector<bad_file> cases;
    // Two passes, each with one side set to zero and the other kept valid, so a check of only one
    // side would show.
    for (int zero_width = 0; zero_width < 2; ++zero_width) {
        const std::string which = zero_width ? "zero width " : "zero height ";
        std::vector<uint8_t> bmp = fixture("bmp_24bit.bmp").bytes;
        put_u32(bmp, zero_width ? 18 : 22, 0);
        cases.push_back({which + "BMP", bmp});
        std::vector<uint8_t> dib = fixture("dib_8bit.dib").bytes;
        put_u32(dib, zero_width ? 4 : 8, 0);
        cases.push_back({which + "DIB", dib});
        std::vector<uint8_t> tga = fixture("tga_24.tga").bytes;
        put_u16(tga, zero_width ? 12 : 14, 0);
        cases.push_back({which + "TGA", tga});
        cases.push_back({which + "PPM", bytes_of(zero_width ? "P6 0 2 255 " : "P6 2 0 255 ")});
        std::vector<uint8_t> dds = fixture("dds_a8r8g8b8.dds").bytes;
        // DDS stores the height before the width, so the offsets are the other way round from BMP
        // and TGA.
        put_u32(dds, zero_width ? 16 : 12, 0);
        cases.push_back({which + "DDS", dds});
        const std::vector<uint8_t> idat = first_idat(fixture("png_rgb_8.png").bytes);
        cases.push_back({which + "PNG", png_file(zero_width ? 0 : 13, zero_width ? 11 : 0, 8, 2, idat)});
        // A zero height is legal in a JPEG frame header, where it leaves the number of lines to a
        // later marker; it has to be refused here all the same.
        cases.push_back({which + "JPEG", jpeg_with_size(fixture("jpeg_baseline.jpg").bytes, zero_width ? 0 : 21,
                                                        zero_width ? 13 : 0)});
    }
    for (const bad_file& c : cases) {
        EXPECT_FALSE(has_info(c.bytes)) << c.name;
        EXPECT_FALSE(decodes(c.bytes)) << c.name;
    }
}

TEST(image_decoding, bitmap_headers_that_do_not_hold_together)
{
    // Changes one field of a good file; width is the size of that field in bytes, 2 or 4, and has
    // nothing to do with the image.
    auto changed = [](const char* name, size_t at, uint32_t value, int width) {
        std::vector<uint8_t> f = fixture(name).bytes;
        if (width == 2)
            put_u16(f, at, value);
        else
            put_u32(f, at, value);
        return f;
    };
    // More palette entries than the pixels can index, with room for them
    // all in the file: only the count is wrong.
    auto with_palette_of = [](const char* name, uint32_t entries) {
        std::vector<uint8_t> f = fixture(name).bytes;
        const uint32_t bits = f[28];
        // A colour count of 0 stands for a full palette, 16 entries at 4 bits. Reading only the
        // low byte is enough: a stored 256 reads as 0 and gives 1 << 8 = 256 again.
        const uint32_t written = f[46] ? f[46] : 1u << bits;
        put_u32(f, 46, entries);
        // Inserts the extra entries behind the existing ones. The difference is unsigned, so
        // entries must not be smaller than written. For 257 colours at 8 bits, four bytes are
        // added and the pixel offset becomes 14 + 40 + 1028 = 1082.
        f.insert(f.begin() + 14 + 40 + 4 * written, 4 * (entries - written), 0x33);
        put_u32(f, 10, 14 + 40 + 4 * entries);
        put_u32(f, 2, uint32_t(f.size()));
        return f;
    };
    // Two files from the same helper that must decode, with none and with two entries added. They
    // show that the refusals below come from the count and not from the way the helper moves the
    // pixels.
    ASSERT_TRUE(decodes(with_palette_of("bmp_4bit.bmp", 16)));
    ASSERT_TRUE(decodes(with_palette_of("bmp_4bit_12_colours.bmp", 14)));
    std::vector<uint8_t> pixels_inside_palette = fixture("bmp_8bit.bmp").bytes;
    // Offset 154 lies after only 25 of the palette entries, so palette bytes would be read as
    // pixels.
    put_u32(pixels_inside_palette, 10, 14 + 40 + 100);
    // Each case breaks one rule. The colour masks are at 54, 58 and 62: a green mask of 0x0FE0
    // shares bit 0x0800 with the red mask 0xF800, and a blue mask of 0x1F0000 lies wholly above a
    // 16-bit pixel.
    const bad_file cases[] = {
        {"8-bit with 257 colours", with_palette_of("bmp_8bit.bmp", 257)},
        {"4-bit with 17 colours", with_palette_of("bmp_4bit.bmp", 17)},
        {"palette past the end", cut(fixture("dib_8bit.dib").bytes, 40 + 512)},
        {"pixels starting inside the palette", pixels_inside_palette},
        {"two planes", changed("bmp_24bit.bmp", 26, 2, 2)},
        {"negative width", changed("bmp_24bit.bmp", 18, uint32_t(-7), 4)},
        {"JPEG inside", changed("bmp_24bit.bmp", 30, 4, 4)},
        {"RLE8 of 4-bit pixels", changed("bmp_4bit.bmp", 30, 1, 4)},
        {"RLE top-down", changed("bmp_rle8.bmp", 22, uint32_t(-6), 4)},
        {"bit fields of 24-bit pixels", changed("bmp_16bit_565.bmp", 28, 24, 2)},
        {"no colour masks", [] {
             std::vector<uint8_t> f = fixture("bmp_16bit_565.bmp").bytes;
             put_u32(f, 54, 0), put_u32(f, 58, 0), put_u32(f, 62, 0);
             return f;
         }()},
        {"overlapping masks", changed("bmp_16bit_565.bmp", 58, 0x0FE0, 4)},
        {"mask past the pixel", changed("bmp_16bit_565.bmp", 62, 0x1F0000, 4)},
        {"rows missing", cut(fixture("bmp_24bit_top_down.bmp").bytes, fixture("bmp_24bit_top_down.bmp").bytes.size() - 4)},
    };
    for (const bad_file& c : cases) {
        EXPECT_FALSE(has_info(c.bytes)) << c.name;
        EXPECT_FALSE(decodes(c.bytes)) << c.name;
    }
}

TEST(image_decoding, bitmap_runs_stay_inside_the_image)
{
    struct run_case {
        const char* name;
        uint32_t compression;
        std::vector<uint8_t> runs;
        bool valid;
    };
    // Outside a run, 0 0 ends a line, 0 1 ends the image, 0 2 moves by the next two bytes, and 0 n
    // from 3 up introduces n literal pixels padded to an even number of bytes. An end code may be
    // missing only once every row is done: two full rows without one are accepted, one full row is
    // not.
    const run_case cases[] = {
        {"RLE8 rows that fit", 1, {4, 1, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1}, true},
        {"RLE8 moving over pixels", 1, {1, 1, 0, 2, 2, 1, 1, 5, 0, 1}, true},
        {"RLE8 without an end after the last row", 1, {4, 1, 0, 0, 4, 2, 0, 0}, true},
        {"RLE8 ending at once", 1, {0, 1}, true},
        {"RLE4 rows that fit", 2, {4, 0x12, 0, 0, 0, 3, 0x34, 0x50, 1, 0x60, 0, 1}, true},
        {"RLE8 run past the row", 1, {5, 1, 0, 1}, false},
        {"RLE8 literal past the row", 1, {2, 1, 0, 3, 1, 2, 3, 0, 0, 1}, false},
        {"RLE8 move past the right edge", 1, {0, 2, 5, 0, 0, 1}, false},
        {"RLE8 move past the top", 1, {0, 2, 0, 3, 0, 1}, false},
        {"RLE8 pixels above the image", 1, {0, 0, 0, 0, 1, 1, 0, 1}, false},
        {"RLE8 line ends above the image", 1, {0, 0, 0, 0, 0, 0, 0, 1}, false},
        {"RLE8 literal cut short", 1, {0, 4, 1, 2}, false},
        {"RLE8 stopping in the first row", 1, {4, 1}, false},
        {"RLE4 run past the row", 2, {5, 0x11, 0, 1}, false},
        {"RLE4 literal past the row", 2, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, false},
    };
    for (const run_case& c : cases) {
        decoded_image image;
        // Each file has the same valid header, so the result depends on the runs alone.
        EXPECT_EQ(decodes(rle_bitmap(c.compression, c.runs), &image), c.valid) << c.name;
    }
    // Pixels moved over are opaque black; the rest come from the palette
    // (entry i is blue 16 i), bottom row first.
    decoded_image image;
    // The first run sets pixel 0 of the bottom row to entry 1 and leaves the position at 1. Moving
    // 2 right and 1 up gives pixel 3 of the top row, which gets entry 5, blue 0x50. Decoded pixels
    // are stored top row first, so that one comes fourth and entry 1 fifth.
    ASSERT_TRUE(decodes(rle_bitmap(1, {1, 1, 0, 2, 2, 1, 1, 5, 0, 1}), &image));
    const std::vector<uint32_t> expected = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000050,
                                            0xFF000010, 0xFF000000, 0xFF000000, 0xFF000000};
    EXPECT_EQ(image.pixels, expected);
}

TEST(image_decoding, targa_runs_stay_inside_the_image)
{
    struct run_case {
        const char* name;
        std::vector<uint8_t> packets;
        bool valid;
    };
    // The top bit of a packet's first byte marks a run and the other seven hold the count less
    // one, so 0x87 is a run of eight. In the second case 3 + 3 + 2 pixels fill the image, and the
    // raw packet crosses from the first row of four into the next.
    const run_case cases[] = {
        {"one run of all eight", {0x87, 1, 2, 3}, true},
        {"runs across the rows", {0x82, 1, 2, 3, 0x02, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0x81, 9, 9, 9}, true},
        {"a run of nine", {0x88, 1, 2, 3}, false},
        {"a raw packet of nine", {0x08, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}, false},
        {"a run past the end", {0x86, 1, 2, 3, 0x81, 1, 2, 3}, false},
        {"a raw packet cut short", {0x86, 1, 2, 3, 0x01, 1, 2, 3}, false},
    };
    for (const run_case& c : cases)
        EXPECT_EQ(decodes(rle_targa(c.packets)), c.valid) << c.name;
}

TEST(image_decoding, pixmap_samples_must_fit_their_maxval)
{
    // The binary case gives its length of 14 because the string holds zero bytes, which would
    // otherwise end it early. Its first sample, 0xC9 or 201, is one above the maxval of 200.
    const bad_file cases[] = {
        {"sample above maxval", bytes_of("P3 1 1 255 256 0 0 ")},
        {"sample above a small maxval", bytes_of("P3 1 1 7 8 0 0\n")},
        {"negative sample", bytes_of("P3 1 1 255 -1 0 0 ")},
        {"maxval 0", bytes_of("P3 1 1 0 0 0 0 ")},
        {"maxval 65536", bytes_of("P3 1 1 65536 0 0 0 ")},
        {"binary sample above maxval", bytes_of(std::string("P6 1 1 200 \xC9\x00\x00", 14))},
        {"binary samples missing", bytes_of("P6 2 1 255 abcde")},
        {"no space after maxval", bytes_of("P6 1 1 255abc")},
        {"size with a sign", bytes_of("P3 +1 1 255 0 0 0 ")},
        {"too many digits", bytes_of("P3 100000000000000000001 1 255 0 0 0 ")},
    };
    for (const bad_file& c : cases)
        EXPECT_FALSE(decodes(c.bytes)) << c.name;
    decoded_image image;
    ASSERT_TRUE(decodes(bytes_of("P3 2 1 7 7 0 3 #c\n 1 2 0"), &image));
    // Samples are scaled to 255 and rounded to nearest: with a maxval of 7, 3 gives 109.3 or 0x6D,
    // and 2 gives 72.9 or 0x49, where truncation would give 0x48. The comment between samples is
    // skipped, and the last sample may end with the file.
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFFFF006D, 0xFF244900}));
}

TEST(image_decoding, surfaces_with_impossible_pixel_formats)
{
    // Two different alpha flags: alpha_pixels adds an alpha mask to RGB, while alpha alone means a
    // surface that has nothing else.
    constexpr uint32_t rgb = 0x40, alpha_pixels = 0x1, alpha = 0x2, fourcc = 0x4, luminance = 0x20000;
    const bad_file cases[] = {
        {"RGB with no masks", dds_with_format(rgb, 0, 32, 0, 0, 0, 0)},
        {"alpha alone with no mask", dds_with_format(alpha, 0, 8, 0, 0, 0, 0)},
        {"luminance with no mask", dds_with_format(luminance, 0, 8, 0, 0, 0, 0)},
        {"a bit count of 0", dds_with_format(rgb, 0, 0, 0xFF0000, 0xFF00, 0xFF, 0)},
        {"a bit count of 12", dds_with_format(rgb, 0, 12, 0xF00, 0xF0, 0xF, 0)},
        {"a bit count of 40", dds_with_format(rgb, 0, 40, 0xFF0000, 0xFF00, 0xFF, 0)},
        {"overlapping masks", dds_with_format(rgb, 0, 32, 0xFFFF00, 0xFF00, 0xFF, 0)},
        {"a mask with a gap", dds_with_format(rgb, 0, 32, 0xF0F000, 0xFF00, 0xFF, 0)},
        {"a mask past the pixel", dds_with_format(rgb | alpha_pixels, 0, 16, 0xF800, 0x7E0, 0x1F, 0xFF0000)},
        {"no kind of pixel", dds_with_format(0, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0)},
        {"a FourCC of DX10", dds_with_format(fourcc, MAKEFOURCC('D', 'X', '1', '0'), 0, 0, 0, 0, 0)},
        {"a FourCC of ATI2", dds_with_format(fourcc, MAKEFOURCC('A', 'T', 'I', '2'), 0, 0, 0, 0, 0)},
        {"DXT5 blocks missing", cut(fixture("dds_dxt5.dds").bytes, fixture("dds_dxt5.dds").bytes.size() - 1)},
        {"DXT1 in a file of DXT1 blocks too few", [] {
             std::vector<uint8_t> f = fixture("dds_dxt1.dds").bytes;
             // Twelve pixel rows need 12 / 4 = 3 rows of blocks. The header is valid in itself, so
             // the refusal has to come from comparing the size with the data present.
             put_u32(f, 12, 12);  // three rows of blocks where two are stored
             return f;
         }()},
    };
    for (const bad_file& c : cases) {
        EXPECT_FALSE(has_info(c.bytes)) << c.name;
        EXPECT_FALSE(decodes(c.bytes)) << c.name;
    }
}

TEST(image_decoding, damaged_png_files)
{
    const std::vector<uint8_t> good = fixture("png_rgba_8.png").bytes;
    size_t idat_at = 0;
    const std::vector<uint8_t> idat = first_idat(good, &idat_at);
    std::vector<uint8_t> bad_crc = good;
    // Flips one bit in the middle of the payload, which starts 8 bytes after the chunk, and leaves
    // the stored CRC as it was.
    bad_crc[idat_at + 8 + idat.size() / 2] ^= 0x40;
    std::vector<uint8_t> bad_ihdr_crc = good;
    // Signature 8, chunk length and type 8, header data 13: offset 29 is the first byte of the
    // IHDR checksum, so the header itself is intact.
    bad_ihdr_crc[8 + 8 + 13] ^= 1;
    // The files from png_file isolate one flaw each. A 64 x 64 RGBA image needs 64 rows of 257
    // bytes, 16,448 in all, while the rows of a 13 x 11 one come to 11 x 53 = 583.
    const bad_file refused[] = {
        {"IDAT with a bad CRC", bad_crc},
        {"IHDR with a bad CRC", bad_ihdr_crc},
        {"bit depth 3", png_file(13, 11, 3, 0, idat)},
        {"colour type 5", png_file(13, 11, 8, 5, idat)},
        {"16-bit palette", png_file(13, 11, 16, 3, idat)},
        {"palette without PLTE", png_file(13, 11, 8, 3, idat)},
        {"no IDAT", cut(good, idat_at)},
        {"IDAT of another image", png_file(64, 64, 8, 6, idat)},
        {"deflate data that is not", png_file(13, 11, 8, 6, std::vector<uint8_t>(idat.size(), 0x5A))},
    };
    for (const bad_file& c : refused)
        EXPECT_FALSE(decodes(c.bytes)) << c.name;

    // Damage inside the compressed data, under a correct CRC: whatever it
    // decodes to, nothing reads or writes out of bounds.
    for (size_t at = 2; at < idat.size(); at += 3) {
        std::vector<uint8_t> damaged = idat;
        damaged[at] ^= 0xA5;
        decoded_image image;
        if (decodes(png_file(13, 11, 8, 6, damaged), &image)) {
            // Success is allowed but not required; if the file decodes, the pixel array must still
            // have the size that the header states.
            EXPECT_EQ(image.pixels.size(), size_t(13) * 11);
        }
    }
}

TEST(image_decoding, damaged_and_unsupported_jpeg_files)
{
    const std::vector<uint8_t> good = fixture("jpeg_baseline.jpg").bytes;
    // An end marker in the middle of the entropy-coded data: libjpeg only
    // warns and fills the rest in grey.
    std::vector<uint8_t> marker_in_scan = good;
    for (size_t i = 2; i + 4 < good.size(); ++i) {
        if (good[i] == 0xFF && good[i + 1] == 0xDA) {
            // The segment length is big-endian and counts its own two bytes but not the marker, so
            // i + 2 + length is the first byte of the coded data.
            const size_t data = i + 2 + ((good[i + 2] << 8) | good[i + 3]);
            const size_t middle = data + (good.size() - data) / 2;
            // Writes FF D9, the end marker, half way through that data. As libjpeg does not treat
            // this as an error, the decoder must take the warning itself as a reason to refuse.
            marker_in_scan[middle] = 0xFF;
            marker_in_scan[middle + 1] = 0xD9;
            break;
        }
    }
    std::vector<uint8_t> lossless = good;
    // The byte after FF names the kind of frame; C3 is the lossless one. The rest of the file
    // stays baseline.
    lossless[jpeg_frame_at(good) + 1] = 0xC3;
    const std::vector<uint32_t> pixels = pattern_pixels(16, 16);
    jpeg_options cmyk;
    cmyk.cmyk = true;
    jpeg_options arithmetic;
    arithmetic.arithmetic = true;
    const std::vector<uint8_t> cmyk_file = encode_jpeg(pixels, 16, 16, cmyk);
    const std::vector<uint8_t> arithmetic_file = encode_jpeg(pixels, 16, 16, arithmetic);
    // An encoder that failed and returned no bytes would make the refusals below pass for the
    // wrong reason.
    ASSERT_FALSE(cmyk_file.empty());
    ASSERT_FALSE(arithmetic_file.empty());
    // The two cuts at three quarters keep the headers and part of the pixel data. A progressive
    // file cut there could still give a coarse picture, which must be refused as well.
    const bad_file refused[] = {
        {"CMYK", cmyk_file},
        {"arithmetic coding", arithmetic_file},
        {"lossless", lossless},
        {"an end marker inside the scan", marker_in_scan},
        {"cut in the scan", cut(good, good.size() * 3 / 4)},
        {"cut in the progressive scans", cut(fixture("jpeg_progressive.jpg").bytes, fixture("jpeg_progressive.jpg").bytes.size() * 3 / 4)},
        {"only the start marker", cut(good, 3)},
    };
    for (const bad_file& c : refused)
        EXPECT_FALSE(decodes(c.bytes)) << c.name;

    // Damage in the middle: fails, or decodes to an image of the right size.
    for (const char* name : {"jpeg_baseline.jpg", "jpeg_progressive.jpg", "jpeg_subsampled.jpg"}) {
        const std::vector<uint8_t>& file = fixture(name).bytes;
        // Starts a quarter of the way in, and the XOR changes every byte it touches.
        for (size_t at = file.size() / 4; at < file.size(); at += 5) {
            std::vector<uint8_t> damaged = file;
            damaged[at] ^= 0x5A;
            decoded_image image;
            if (decodes(damaged, &image)) {
                // Damage may also hit a size field, so the pixel count is checked against the
                // image's own width and height, not the fixture's.
                EXPECT_EQ(image.pixels.size(), size_t(image.width) * image.height) << name;
            }
        }
    }
}

TEST(image_decoding, jpeg_files_of_more_scans_than_any_encoder_writes_are_refused)
{
    jpeg_options at_limit;
    at_limit.grey = true;
    at_limit.scans = jpeg_max_scans;
    // Copied from at_limit, so the two files differ only in their number of scans: the limit
    // itself must decode and one more must not.
    jpeg_options past_limit = at_limit;
    past_limit.scans = jpeg_max_scans + 1;
    const std::vector<uint32_t> pixels = pattern_pixels(8, 8);
    decoded_image image;
    EXPECT_TRUE(decodes(encode_jpeg(pixels, 8, 8, at_limit), &image));
    EXPECT_EQ(image.width, 8u);
    EXPECT_FALSE(decodes(encode_jpeg(pixels, 8, 8, past_limit)));
}

}  // namespace
