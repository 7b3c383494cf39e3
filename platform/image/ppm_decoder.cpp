// Portable pixmaps: P3 (decimal samples) and P6 (binary samples, two bytes
// big-endian when maxval exceeds 255). '#' starts a comment that runs to the
// end of its line. Samples are scaled from 0..maxval to 0..255.
#include "platform/image/image_codecs.h"

namespace {

bool is_space(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A forward-only cursor over the caller's bytes, which it does not copy. The start must not lie
// beyond size, or remaining() would wrap; after that each advance is preceded by a bounds check.
class ppm_text {
public:
    ppm_text(const uint8_t* data, size_t size, size_t at) : data_(data), size_(size), pos_(at) {}

    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }

    // The next decimal number after spaces and comments; false when there is
    // none or it exceeds limit.
    bool number(uint32_t limit, uint32_t* value)
    {
        skip_spaces_and_comments();
        if (pos_ >= size_ || data_[pos_] < '0' || data_[pos_] > '9')
            return false;
        uint64_t v = 0;
        while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') {
            v = v * 10 + (data_[pos_++] - '0');
            // Checking after each digit keeps v far below 64-bit overflow however long the digit
            // run is. With limit 255, "256" fails on its last digit, and value is left unwritten.
            if (v > limit)
                return false;
        }
        *value = static_cast<uint32_t>(v);
        return true;
    }

    // The single space that separates a P6 header from its samples.
    bool one_space()
    {
        // Exactly one byte is taken, because the first binary sample may itself have the value of
        // a space or newline.
        if (pos_ >= size_ || !is_space(data_[pos_]))
            return false;
        ++pos_;
        return true;
    }

private:
    void skip_spaces_and_comments()
    {
        while (pos_ < size_) {
            if (is_space(data_[pos_])) {
                ++pos_;
            } else if (data_[pos_] == '#') {
                // The line end is left in place and consumed as a space on the next turn.
                while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_;
};

struct ppm_header {
    bool binary = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxval = 0;
};

bool parse_header(const uint8_t* data, ppm_header* h, ppm_text* text)
{
    h->binary = data[1] == '6';
    // Zero maxval is refused because scale_to_8 divides by it. The sides may be any 32-bit number
    // here; image_size_allowed bounds them next.
    if (!text->number(0xFFFFFFFFu, &h->width) || !text->number(0xFFFFFFFFu, &h->height) ||
        !text->number(65535, &h->maxval) || h->maxval == 0)
        return false;
    if (!image_size_allowed(h->width, h->height))
        return false;
    // Proving that the samples can fit before any allocation stops a short file from claiming a
    // huge image. A 2 x 2 binary image has 12 samples: 12 bytes at maxval 255, 24 at 65535.
    const uint64_t samples = uint64_t(h->width) * h->height * 3;
    if (h->binary) {
        if (!text->one_space())
            return false;
        return samples * (h->maxval > 255 ? 2 : 1) <= text->remaining();
    }
    // Each decimal sample takes a digit and a separator at the least.
    return samples * 2 <= text->remaining();
}

}  // namespace

bool ppm_probe(const uint8_t* data, size_t size)
{
    return size >= 3 && data[0] == 'P' && (data[1] == '3' || data[1] == '6') && is_space(data[2]);
}

bool ppm_read(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, decoded_image* out)
{
    // This guarantees that the two magic bytes exist, so the cursor can start at 2 and
    // parse_header can read data[1].
    if (!ppm_probe(data, size))
        return false;
    ppm_header h;
    ppm_text text(data, size, 2);
    if (!parse_header(data, &h, &text))
        return false;
    *info = texture_info(h.width, h.height, D3DFMT_R8G8B8, D3DXIFF_PPM);
    if (!out)
        return true;
    if (!allocate_pixels(out, h.width, h.height))
        return false;
    uint32_t* dst = out->pixels.data();
    const size_t count = size_t(h.width) * h.height;
    if (h.binary) {
        const uint8_t* src = data + text.position();
        const bool wide = h.maxval > 255;
        uint32_t rgb[3];
        for (size_t i = 0; i < count; ++i) {
            for (uint32_t& sample : rgb) {
                // No bounds check is needed per sample: parse_header has compared the whole binary
                // size with the bytes left.
                sample = wide ? (uint32_t(src[0]) << 8) | src[1] : src[0];
                src += wide ? 2 : 1;
                // A larger sample would scale past 255 and spill into the neighbouring channel in
                // argb.
                if (sample > h.maxval)
                    return false;
            }
            // At maxval 255 scaling would change nothing, so it is skipped. At 1023, a sample of
            // 512 becomes 131071 / 1023 = 128.
            dst[i] = h.maxval == 255 ? argb(0xFF, rgb[0], rgb[1], rgb[2])
                                     : argb(0xFF, scale_to_8(rgb[0], h.maxval), scale_to_8(rgb[1], h.maxval),
                                            scale_to_8(rgb[2], h.maxval));
        }
        return true;
    }
    uint32_t rgb[3];
    for (size_t i = 0; i < count; ++i) {
        // The size test for text was only a lower bound, since comments and longer numbers take
        // more room, so each read can still fail. Pixels already written then stay in out;
        // decode_image discards its local image in that case.
        for (uint32_t& sample : rgb)
            if (!text.number(h.maxval, &sample))
                return false;
        dst[i] = argb(0xFF, scale_to_8(rgb[0], h.maxval), scale_to_8(rgb[1], h.maxval), scale_to_8(rgb[2], h.maxval));
    }
    return true;
}
