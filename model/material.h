// The public face of a material file: one entry per attribute id of the
// mesh, each naming the texture drawn on that attribute's faces.
#pragma once

#include <cstdint>

class material_subset_t {
public:
    // The media handle of the entry's texture media.
    virtual uint32_t get_texture() = 0;

protected:
    ~material_subset_t() = default;
};

class material_t {
public:
    virtual uint32_t get_subset_count() = 0;
    // Null for an index not below the count.
    virtual material_subset_t* get_subset(uint32_t index) = 0;

protected:
    ~material_t() = default;
};
