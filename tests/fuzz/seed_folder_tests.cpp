// The replay driver's --write-seeds mode, run as a program and compared with
// the seeds of the target it was built with: the PNG target, whose signature
// holds the CR LF, end-of-file and line-feed bytes a text-mode write alters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_target.h"
#include "tests/support/temp_folder.h"

namespace {

int write_seeds_to(const std::string& folder)
{
    const std::string command =
        std::string("\"") + SEEDED_PROGRAM + "\" --write-seeds \"" + folder + "\" >/dev/null 2>&1";
    return std::system(command.c_str());
}

}  // namespace

TEST(seed_folder, holds_each_seed_as_a_file_of_its_bytes)
{
    temp_folder folder;
    ASSERT_EQ(write_seeds_to(folder.file("seeds/png")), 0);  // the folder and its parent made
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("seeds/png")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::vector<std::vector<uint8_t>> seeds = fuzz_seeds();
    ASSERT_EQ(names.size(), seeds.size());
    for (size_t i = 0; i < seeds.size(); ++i)
        EXPECT_EQ(folder.read("seeds/png/" + names[i]), seeds[i]) << names[i];
}

TEST(seed_folder, a_folder_that_cannot_be_made_fails_the_run)
{
    temp_folder folder;
    folder.write("file", std::string("not a folder"));
    EXPECT_NE(write_seeds_to(folder.file("file/seeds")), 0);
}
