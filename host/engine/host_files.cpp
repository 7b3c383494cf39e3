/*
 * Implements the host's file interfaces over C streams. The open functions check a file first and
 * hand out an object only when it is usable; otherwise they close the stream and return null.
 * Readable and output objects own their stream until close, which also deletes the object, so a
 * pointer must not be used after close. INI files are instead read whole and parsed into memory,
 * and their stream is closed before the object exists.
 */
#include "host/engine/host_files.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "host/engine/ini_document.h"
#include "host/engine/packed_file_format.h"

namespace {

// The named file in that mode; null for an empty name.
std::FILE* open_stdio_file(const std::string& path, const char* mode)
{
    // Callers pass binary modes, so byte counts match the size measured by seeking; with line-end
    // translation, the full-length check on INI files would fail on Windows.
    return path.empty() ? nullptr : std::fopen(path.c_str(), mode);
}

// A file object made over an open file, which it closes; when no memory is
// left for the object the file is closed here and null returned.
template <typename file_object, typename... arguments>
file_object* own_stdio_file(std::FILE* file, arguments&&... more)
{
    auto* made = new (std::nothrow) file_object(file, std::forward<arguments>(more)...);
    if (!made)
        std::fclose(file);
    return made;
}

// The size of an open file, or -1 when it cannot be told or is 2 GiB or more.
long file_size(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(file);
    // Seeking back to the start matters because callers read from there straight away. The upper
    // limit keeps sizes and positions within a 32-bit signed long, to which the reader casts its
    // offsets.
    if (size < 0 || size > 0x7FFFFFFFL || std::fseek(file, 0, SEEK_SET) != 0)
        return -1;
    return size;
}

// Sequential reads and item reads share one stream, so each seeks first. A plain file has an empty
// item list, which makes the item calls return 0.
class stdio_host_file final : public host_file {
public:
    stdio_host_file(std::FILE* file, uint32_t size, std::vector<packed_item> items, bool packed)
        : file_(file), size_(size), items_(std::move(items)), packed_(packed)
    {
    }

    uint32_t read(void* dest, uint32_t size) override
    {
        // position_ is the reader's own place, kept apart from the stream's, which read_item and
        // the probing at opening both move.
        if (!dest || std::fseek(file_, static_cast<long>(position_), SEEK_SET) != 0)
            return 0;
        const uint32_t n = static_cast<uint32_t>(std::fread(dest, 1, size, file_));
        // Advances by what was really read: on a 10-byte file, two reads of 8 return 8 and then 2.
        position_ += n;
        return n;
    }
    uint32_t get_size() override { return size_; }
    uint32_t is_packed() override { return packed_ ? 1 : 0; }
    uint32_t get_item_size(uint32_t index) override { return index < items_.size() ? items_[index].size : 0; }
    // dest points to the caller's buffer pointer; the buffer must hold get_item_size(index) bytes,
    // as no capacity is passed. Leaves position_ alone, so a sequential read carries on where it
    // was.
    uint32_t read_item(uint32_t index, void** dest) override
    {
        if (index >= items_.size() || !dest || !*dest)
            return 0;
        const packed_item& item = items_[index];
        if (std::fseek(file_, static_cast<long>(item.offset), SEEK_SET) != 0)
            return 0;
        return static_cast<uint32_t>(std::fread(*dest, 1, item.size, file_));
    }
    void close() override
    {
        std::fclose(file_);
        delete this;
    }

    uint32_t reserved_1() override { return 0; }
    uint32_t reserved_2() override { return 0; }
    uint32_t reserved_3() override { return 0; }
    uint32_t reserved_4() override { return 0; }
    uint32_t reserved_6() override { return 0; }
    uint32_t reserved_8() override { return 0; }
    uint32_t reserved_11() override { return 0; }

private:
    std::FILE* file_;
    uint32_t size_;
    uint32_t position_ = 0;
    std::vector<packed_item> items_;
    bool packed_;
};

// Expects the stream at the start of the file. The count is checked against the file size before
// the entries are allocated, so a damaged header cannot ask for a huge buffer. Three items mean 24
// bytes read after the 8-byte header.
bool read_directory(std::FILE* file, uint32_t size, std::vector<packed_item>* items)
{
    uint8_t header[packed_file_header_size];
    uint32_t count = 0;
    if (std::fread(header, 1, sizeof(header), file) != sizeof(header) ||
        !read_packed_item_count(header, sizeof(header), size, &count))
        return false;
    std::vector<uint8_t> entries(size_t(count) * packed_file_entry_size);
    return std::fread(entries.data(), 1, entries.size(), file) == entries.size() &&
           parse_packed_directory(entries.data(), entries.size(), count, size, items);
}

class stdio_host_output_file final : public host_output_file {
public:
    explicit stdio_host_output_file(std::FILE* file) : file_(file) {}

    uint32_t write(const void* data, uint32_t size) override
    {
        // A short count tells the caller that not everything was accepted.
        if (!data)
            return 0;
        return static_cast<uint32_t>(std::fwrite(data, 1, size, file_));
    }
    void close() override
    {
        std::fclose(file_);
        delete this;
    }

    uint32_t reserved_0() override { return 0; }
    uint32_t reserved_2() override { return 0; }
    uint32_t reserved_3() override { return 0; }
    uint32_t reserved_4() override { return 0; }
    uint32_t reserved_5() override { return 0; }
    uint32_t reserved_6() override { return 0; }
    uint32_t reserved_7() override { return 0; }
    uint32_t reserved_8() override { return 0; }
    uint32_t reserved_9() override { return 0; }
    uint32_t reserved_10() override { return 0; }
    uint32_t reserved_11() override { return 0; }

private:
    std::FILE* file_;
};

// Look-ups work on the parsed document alone, so no file needs to stay open.
class document_host_ini_file final : public host_ini_file {
public:
    ini_document document;

    void close() override { delete this; }
    uint32_t get_string(const char* section, const char* key, const char* default_value, char* buffer,
                        uint32_t buffer_size) override
    {
        const std::string* value = document.find(section, key);
        // The default applies only to a missing key; a key with an empty value gives an empty
        // string.
        return copy_ini_string(value ? value->c_str() : default_value, buffer, buffer_size);
    }
    uint32_t get_int(const char* section, const char* key, int32_t default_value, int32_t* out) override
    {
        const std::string* value = document.find(section, key);
        int32_t parsed = default_value;
        // A value that is present but not a number counts as not found: "12abc" gives 12 and
        // returns 1, "abc" gives the default and returns 0. With a null out the call still tells
        // which case it is.
        const bool found = value && parse_ini_int(*value, &parsed);
        if (out)
            *out = found ? parsed : default_value;
        return found ? 1 : 0;
    }
    uint32_t get_float(const char* section, const char* key, float default_value, float* out) override
    {
        const std::string* value = document.find(section, key);
        float parsed = default_value;
        const bool found = value && parse_ini_float(*value, &parsed);
        if (out)
            *out = found ? parsed : default_value;
        return found ? 1 : 0;
    }

    uint32_t reserved_0() override { return 0; }
    uint32_t reserved_1() override { return 0; }
    uint32_t reserved_3() override { return 0; }
    uint32_t reserved_4() override { return 0; }
    uint32_t reserved_5() override { return 0; }
    uint32_t reserved_6() override { return 0; }
    uint32_t reserved_7() override { return 0; }
    uint32_t reserved_8() override { return 0; }
    uint32_t reserved_11() override { return 0; }
    uint32_t reserved_12() override { return 0; }
    uint32_t reserved_13() override { return 0; }
};

}  // namespace

host_file* open_host_file(const std::string& path)
{
    std::FILE* file = open_stdio_file(path, "rb");
    if (!file)
        return nullptr;
    const long size = file_size(file);
    if (size < 0) {
        std::fclose(file);
        return nullptr;
    }
    uint8_t magic[sizeof(packed_file_magic)];
    // A file shorter than the magic is simply a plain file.
    const bool packed = std::fread(magic, 1, sizeof(magic), file) == sizeof(magic) &&
                        has_packed_file_magic(magic, sizeof(magic));
    std::vector<packed_item> items;
    if (packed) {
        // The magic is part of the header, which read_directory reads again from the first byte.
        std::rewind(file);
        if (!read_directory(file, static_cast<uint32_t>(size), &items)) {
            std::fclose(file);
            return nullptr;
        }
    }
    return own_stdio_file<stdio_host_file>(file, static_cast<uint32_t>(size), std::move(items), packed);
}

host_output_file* create_host_output_file(const std::string& path)
{
    std::FILE* file = open_stdio_file(path, "wb");
    return file ? own_stdio_file<stdio_host_output_file>(file) : nullptr;
}

host_ini_file* open_host_ini_file(const std::string& path)
{
    std::FILE* file = open_stdio_file(path, "rb");
    if (!file)
        return nullptr;
    const long size = file_size(file);
    std::vector<char> text;
    // Checked before the resize, since a size of -1 would turn into an enormous size_t. An empty
    // file passes and gives a document without entries.
    bool ok = size >= 0 && size <= max_ini_file_size;
    if (ok) {
        text.resize(static_cast<size_t>(size));
        ok = std::fread(text.data(), 1, text.size(), file) == text.size();
    }
    // Closed here once for success and failure alike; parsing needs only the text.
    std::fclose(file);
    if (!ok)
        return nullptr;
    return parse_host_ini_text(text.data(), text.size());
}

// Returns null only when the object cannot be allocated. The caller's text may go away afterwards,
// as the document keeps its names and values in strings of its own.
host_ini_file* parse_host_ini_text(const char* text, size_t size)
{
    auto* ini = new (std::nothrow) document_host_ini_file;
    if (ini)
        ini->document.parse(text, size);
    return ini;
}
