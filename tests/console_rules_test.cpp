// The rules of the Windows console and of Windows' message texts, on bytes.

#include "console_rules.hpp"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct console_reads_case {
    const char* name;
    std::vector<std::string> reads; // what each console read returned
    std::string delivered;          // what the reader must get of them
    bool ended;
};

void PrintTo(const console_reads_case& c, std::ostream* os) { *os << c.name; }

class ctrl_z : public ::testing::TestWithParam<console_reads_case> {};

TEST_P(ctrl_z, ends_input)
{
    const console_reads_case& c = GetParam();
    platform::ctrl_z_filter filter;
    std::string delivered;
    for (std::string read : c.reads) {
        const std::size_t kept = filter.take(read.data(), read.size());
        ASSERT_LE(kept, read.size());
        delivered += read.substr(0, kept);
    }
    EXPECT_EQ(delivered, c.delivered);
    EXPECT_EQ(filter.ended(), c.ended);
}

INSTANTIATE_TEST_SUITE_P(
    console, ctrl_z,
    ::testing::Values(
        console_reads_case{"plain_lines", {"1 4\r\n", "0\r\n"}, "1 4\r\n0\r\n", false},
        console_reads_case{"alone_on_the_first_line", {"\x1a\r\n"}, "", true},
        console_reads_case{"alone_on_a_later_line", {"1\r\n", "\x1a\r\n", "4\r\n"}, "1\r\n", true},
        console_reads_case{"starting_a_line_with_more",
                           {"\x1a"
                            "5\r\n"},
                           "",
                           true},
        console_reads_case{
            "after_lines_in_the_same_read", {"1\r\n4\r\n\x1a\r\n0\r\n"}, "1\r\n4\r\n", true},
        // Anywhere else in a line it is a byte like any other.
        console_reads_case{"inside_a_line", {"12\x1a\r\n"}, "12\x1a\r\n", false},
        console_reads_case{"after_a_blank", {" \x1a\r\n"}, " \x1a\r\n", false},
        console_reads_case{
            "where_a_long_line_goes_on", {"12345", "\x1a\r\n"}, "12345\x1a\r\n", false},
        console_reads_case{
            "after_a_lone_carriage_return", {"1\r", "\x1a\r\n"}, "1\r\x1a\r\n", false}),
    [](const ::testing::TestParamInfo<console_reads_case>& param) { return param.param.name; });

TEST(system_message, loses_line_ends_and_trailing_blanks)
{
    const struct {
        std::string_view message;
        std::string_view text;
    } cases[] = {
        {"There is not enough space on the disk.\r\n", "There is not enough space on the disk."},
        {"The pipe is being closed. \r\n", "The pipe is being closed."},
        {"Line one.\r\nLine two.\r\n", "Line one.\r\nLine two."},
        {"Access is denied.", "Access is denied."},
        {"\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::without_line_end(c.message), c.text)
            << ::testing::PrintToString(c.message);
}

} // namespace
