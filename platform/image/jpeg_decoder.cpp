// JPEG through libjpeg: baseline and progressive, grey and colour, decoded
// straight into A8R8G8B8 rows. CMYK/YCCK and arithmetic-coded files are
// refused. Every libjpeg error, and every warning that means damaged data,
// jumps back here and fails the decode, so a corrupt file never reaches
// exit() and leaves nothing allocated.
#include <csetjmp>
#include <cstring>

#include "platform/image/image_codecs.h"
#include "platform/image/jpeg_library.h"

namespace {

struct jpeg_context {
    jpeg_error_mgr error;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
};

jpeg_context* context_of(j_common_ptr cinfo)
{
    // error is the first member, so the error manager's address is the context's.
    return reinterpret_cast<jpeg_context*>(cinfo->err);
}

void on_error(j_common_ptr cinfo)
{
    std::longjmp(context_of(cinfo)->jump, 1);
}

void on_message(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    switch (cinfo->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        on_error(cinfo);
        break;
    default:
        break;  // harmless, such as stray bytes between markers
    }
}

void on_output(j_common_ptr) {}

void on_progress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > jpeg_max_scans)
        on_error(cinfo);
}

void source_init(j_decompress_ptr) {}

// The whole file is in the buffer from the start: asking for more means the
// file ended early.
boolean source_fill(j_decompress_ptr cinfo)
{
    ERREXIT(cinfo, JERR_INPUT_EOF);
    return FALSE;
}

void source_skip(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = cinfo->src;
    if (static_cast<unsigned long>(count) > source->bytes_in_buffer)
        ERREXIT(cinfo, JERR_INPUT_EOF);
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void source_term(j_decompress_ptr) {}

bool header_format(const jpeg_decompress_struct& cinfo, D3DFORMAT* format)
{
    if (cinfo.arith_code || !image_size_allowed(cinfo.image_width, cinfo.image_height))
        return false;
    if (cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        *format = D3DFMT_L8;
        return true;
    }
    if (cinfo.num_components == 3 && (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB)) {
        *format = D3DFMT_R8G8B8;
        return true;
    }
    return false;
}

// Every block of every component costs at least one bit of Huffman code
// (its DC difference), so the file's size bounds the image it can hold;
// checked before libjpeg allocates for the whole image.
bool data_could_fit(const jpeg_decompress_struct& cinfo, size_t size)
{
    uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += uint64_t(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    return blocks <= uint64_t(size) * 8;
}

// No C++ object lives in this frame, so a jump out of libjpeg skips no
// destructor.
bool read_with_libjpeg(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out)
{
    jpeg_decompress_struct cinfo;
    jpeg_context context;
    std::memset(&cinfo, 0, sizeof(cinfo));
    std::memset(&context, 0, sizeof(context));
    cinfo.err = jpeg_std_error(&context.error);
    context.error.error_exit = on_error;
    context.error.emit_message = on_message;
    context.error.output_message = on_output;
    if (setjmp(context.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    context.source.init_source = source_init;
    context.source.fill_input_buffer = source_fill;
    context.source.skip_input_data = source_skip;
    context.source.resync_to_restart = jpeg_resync_to_restart;
    context.source.term_source = source_term;
    context.source.next_input_byte = data;
    context.source.bytes_in_buffer = size;
    cinfo.src = &context.source;
    context.progress.progress_monitor = on_progress;
    cinfo.progress = &context.progress;

    D3DFORMAT format = D3DFMT_UNKNOWN;
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || !header_format(cinfo, &format)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    *info = texture_info(cinfo.image_width, cinfo.image_height, format, D3DXIFF_JPG);
    if (!out) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    cinfo.out_color_space = JCS_EXT_BGRA;  // B, G, R, 0xFF: an A8R8G8B8 word
    if (!data_could_fit(cinfo, size) || !allocate_pixels(out, cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != out->width || cinfo.output_height != out->height || cinfo.output_components != 4) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out->pixels.data() + size_t(cinfo.output_scanline) * out->width);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    }
    // Not jpeg_finish_decompress: every row is in, and a file whose only
    // fault is a missing end marker still shows the whole picture.
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

bool jpeg_probe(const uint8_t* data, size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool jpeg_read(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out)
{
    return read_with_libjpeg(data, size, info, out);
}
