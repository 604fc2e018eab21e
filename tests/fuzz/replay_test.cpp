// Every seed and every input a fuzz target once failed on, checked again in
// each build of the tests.

#include "checks.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Goes into subdirectories too. The order is unspecified, which does not matter because each file
// is checked by itself.
std::vector<std::filesystem::path> inputs_under(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    return files;
}

std::string contents(const std::filesystem::path& file)
{
    // Binary mode keeps "\r\n" and other bytes as stored on platforms that translate text.
    std::ifstream in{file, std::ios::binary};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(fuzz_inputs, hold_every_property)
{
    const std::vector<std::filesystem::path> files = inputs_under(RADDOPPIO_FUZZ_INPUTS);
    // With no files the loop would check nothing and the test would still pass.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const std::string data = contents(file);
        // Every file goes through both checks, whichever target it was kept for.
        EXPECT_EQ(fuzz_checks::check_reader(data), "");
        EXPECT_EQ(fuzz_checks::check_dialogue(data), "");
    }
}

} // namespace
