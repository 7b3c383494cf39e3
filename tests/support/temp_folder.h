// A folder of its own for a test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class temp_folder {
public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    void write(const std::string& name, const std::string& text) const;
    std::vector<uint8_t> read(const std::string& name) const;

private:
    std::string path_;
};
