/*
 * Reads a material file down to one texture path per material, in file order. Each material is a
 * head, a property list and its textures, and each texture ends with a property list of its own.
 * Only the first texture's name is used, but everything else still has to be stepped over by its
 * exact size, since nothing marks where the next material begins. Paths are built from the
 * material file's own directory.
 */
#include "model/material_file.h"

#include "model/file_fields.h"

namespace {

static_assert(material_file_header_size == model_file_header_size, "the shared head");

bool skip_properties(model_record_reader& in)
{
    uint32_t count;
    // Four bytes is the least a property can take, its type alone, so this bounds the loop before
    // it starts; payloads are checked one by one.
    if (!in.u32(&count) || !model_items_fit(count, 4, in.left()))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type;
        if (!in.u32(&type))
            return false;
        const uint32_t payload = material_property_payload_size(type);
        if (in.left() < payload)
            return false;
        in.take(payload);
    }
    return true;
}

bool read_material(model_record_reader& in, const std::string& material_name, std::string* path)
{
    if (in.left() < material_head_size)
        return false;
    in.take(material_head_size);
    uint32_t textures;
    if (!skip_properties(in) || !in.u32(&textures))
        return false;
    // The count needs no bound of its own: each round takes bytes, so an oversized count fails
    // once they run out.
    for (uint32_t t = 0; t < textures; ++t) {
        // A texture record is at least its head, its name and its count.
        if (in.left() < texture_head_size + texture_name_size + 4)
            return false;
        in.take(texture_head_size);
        const uint8_t* name = in.take(texture_name_size);
        // A material with no textures keeps the empty path it was created with.
        if (t == 0)
            *path = build_texture_path(material_name, read_fixed_name(name, texture_name_size));
        if (!skip_properties(in))
            return false;
    }
    return true;
}

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// Names are in the client's double-byte code page (GBK): a byte above 0x80
// leads a two-byte character.
bool starts_double_byte(char c)
{
    const uint8_t byte = static_cast<uint8_t>(c);
    return byte > 0x80 && byte < 0xFF;
}

}  // namespace

// Bytes that follow the type word: a property of type 101 takes 4 + 8 = 12 in all. An unlisted
// type counts as having no payload, so the word after it is read as the next property's type.
uint32_t material_property_payload_size(uint32_t type)
{
    switch (type) {
    case 101: return 8;
    case 105: return 16;
    case 202: return 96;
    case 1000: return 56;
    case 1001: return 8;
    case 1002: return 72;
    case 1004: return 92;
    default: return 0;
    }
}

split_path split_file_path(const std::string& path)
{
    split_path out;
    size_t at = 0;
    if (path.size() >= 2 && path[1] == ':') {
        out.drive = path.substr(0, 2);
        at = 2;
    }
    size_t name_start = at;
    for (size_t i = at; i < path.size(); ++i) {
        // The second byte of a double-byte character is never a separator,
        // though it may have the value of '\'.
        if (starts_double_byte(path[i]) && i + 1 < path.size())
            ++i;
        else if (is_separator(path[i]))
            name_start = i + 1;
    }
    out.directory = path.substr(at, name_start - at);
    // A dot inside the directory is no extension: "a.b\c" gives the directory "a.b\", the name "c"
    // and an empty extension. Otherwise the extension keeps its dot.
    const size_t dot = path.rfind('.');
    const size_t name_end = dot != std::string::npos && dot >= name_start ? dot : path.size();
    out.file_name = path.substr(name_start, name_end - name_start);
    out.extension = path.substr(name_end);
    return out;
}

// The texture's own drive and directory are dropped, and so is the material's drive:
// "C:\Obj\a.mtl" with "D:\x\b.dds" gives "\Obj\Texture\b.dds". A path that is too long comes back
// empty rather than cut.
std::string build_texture_path(const std::string& material_name, const std::string& texture_name)
{
    const split_path material = split_file_path(material_name);
    const split_path texture = split_file_path(texture_name);
    std::string path = material.directory + "Texture\\" + texture.file_name + texture.extension;
    if (path.size() > max_texture_path_length)
        path.clear();
    return path;
}

material_file_check parse_material_file(const uint8_t* data, size_t size, const std::string& material_name,
                                        std::vector<std::string>* out)
{
    out->clear();
    const material_file_check head = check_model_file_head<material_file_check>(data, size, material_file_magic);
    if (head != material_file_check::accepted)
        return head;
    const uint32_t count = model_u32_at(data + model_file_record_count_at);
    // Checked before the entries are made: a material is at least its
    // head and two counts.
    if (!model_items_fit(count, material_head_size + 8, size - material_file_header_size))
        return material_file_check::material_count;
    out->resize(count);
    model_record_reader in(data, size);
    for (uint32_t i = 0; i < count; ++i)
        if (!read_material(in, material_name, &(*out)[i])) {
            // Paths of the materials already read are thrown away too, so a truncated file yields
            // none.
            out->clear();
            return material_file_check::truncated;
        }
    return material_file_check::accepted;
}
