#include "console.hpp"
#include "memory_streams.hpp"
#include "model.hpp"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using console::scan;
using testing_streams::memory_sink;
using testing_streams::memory_source;

// Reads integers from `input` until the end and describes each result: the
// number, "!" when rejected, "." at the end. Checks every step's stopping
// place against the reference reading.
std::string scan_all(std::string_view input, std::size_t capacity, std::size_t piece)
{
    memory_source source{input, piece};
    std::vector<char> buffer(capacity);
    console::reader in{source, buffer.data(), buffer.size(), nullptr};
    std::string trace;
    std::size_t pos = 0;
    for (;;) {
        int value = INT_MIN + 1;
        const scan result = in.read_int(value);
        const model::token expected = model::read_int(input, pos);
        EXPECT_EQ(result, expected.result) << "at byte " << pos;
        if (result != scan::end) {
            EXPECT_EQ(source.served() - in.buffered(), expected.next) << "at byte " << pos;
        }
        pos = expected.next;
        if (!trace.empty())
            trace += ' ';
        switch (result) {
        case scan::number:
            trace += std::to_string(value);
            continue;
        case scan::rejected:
            EXPECT_EQ(value, INT_MIN + 1) << "a rejected read stored a value";
            trace += '!';
            continue;
        case scan::end:
            return trace + '.';
        }
    }
}

struct reading_case {
    std::string input;
    std::string trace;
};

void PrintTo(const reading_case& c, std::ostream* os) { *os << ::testing::PrintToString(c.input); }

class reading : public ::testing::TestWithParam<reading_case> {};

TEST_P(reading, same_however_cut)
{
    const reading_case& c = GetParam();
    constexpr std::size_t capacities[] = {1, 2, 3, 7, 64, 65536};
    constexpr std::size_t pieces[] = {1, 3, SIZE_MAX};
    for (const std::size_t capacity : capacities) {
        for (const std::size_t piece : pieces) {
            SCOPED_TRACE("buffer " + std::to_string(capacity) + ", reads of " +
                         std::to_string(piece));
            EXPECT_EQ(scan_all(c.input, capacity, piece), c.trace);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    console, reading,
    ::testing::Values(
        reading_case{"", "."}, reading_case{" \t\n\v\f\r ", "."}, reading_case{"42", "42 ."},
        reading_case{"  \t\n\v\f\r-17\n", "-17 ."}, reading_case{"1 4 0\n", "1 4 0 ."},
        reading_case{"1\r\n4\r\n0\r\n", "1 4 0 ."}, reading_case{"+8 -0 007", "8 0 7 ."},
        // The byte that stops a number is left for the next read.
        reading_case{"5abc\n7", "5 ! 7 ."}, reading_case{"3-4\n", "3 -4 ."},
        reading_case{"2147483647 -2147483648", "2147483647 -2147483648 ."},
        reading_case{"-0000000000002147483648", "-2147483648 ."},
        reading_case{std::string(1000, '0') + "7 ", "7 ."},
        // Out of range: all the digits go, then the rest of the line.
        reading_case{"2147483648 5\n6", "! 6 ."}, reading_case{"-2147483649\n6", "! 6 ."},
        // Longer than any int, negative: every digit counts, however the
        // number is cut across fills.
        reading_case{"-21474836480\n6", "! 6 ."}, reading_case{"-2147483648000 1\n6", "! 6 ."},
        reading_case{"-99999999999\n6", "! 6 ."}, reading_case{"-10000000000\n6", "! 6 ."},
        reading_case{std::string(200, '9') + "\n6", "! 6 ."}, reading_case{"99999999999", "."},
        // Not a number: the rest of the line goes, through its line feed.
        reading_case{"+-5\n3", "! 3 ."}, reading_case{"-\n3", "! 3 ."},
        reading_case{"- 3\n4", "! 4 ."}, reading_case{"x\n\n3", "! 3 ."},
        reading_case{std::string("\0\x01\xff 9\n8", 8), "! 8 ."},
        reading_case{"abc\r\n1\r\n", "! 1 ."},
        // End of input while a bad line is being skipped.
        reading_case{"x", "."}, reading_case{"1 +", "1 ."}, reading_case{"+", "."},
        reading_case{std::string(5000, 'x'), "."}));

TEST(reader, ends_for_good_at_end_of_input)
{
    memory_source source{"12 x"};
    char buffer[16];
    console::reader in{source, buffer, sizeof buffer, nullptr};
    int value = 0;
    EXPECT_EQ(in.read_int(value), scan::number);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(in.read_int(value), scan::end);
    EXPECT_EQ(in.read_int(value), scan::end);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(in.error(), 0);
}

// A source whose reads fail.
class failing_source final : public console::byte_source {
public:
    console::transfer read(char*, std::size_t) override { return {0, EISDIR}; }
    bool ready() override { return true; }
};

TEST(reader, failed_read_is_end_with_error)
{
    failing_source source;
    char buffer[16];
    console::reader in{source, buffer, sizeof buffer, nullptr};
    int value = 5;
    EXPECT_EQ(in.read_int(value), scan::end);
    EXPECT_EQ(in.error(), EISDIR);
    EXPECT_EQ(value, 5);
}

// What the sink held when each read of the source began.
std::vector<std::string> output_seen_at_each_read(std::string_view input,
                                                  std::vector<std::size_t> waits_before)
{
    memory_source source{input, 2, std::move(waits_before)};
    memory_sink sink;
    char out_buffer[64];
    char in_buffer[64];
    console::writer out{sink, out_buffer, sizeof out_buffer};
    console::reader in{source, in_buffer, sizeof in_buffer, &out};
    std::vector<std::string> seen;
    for (int prompt = 0;; ++prompt) {
        out.put("P");
        out.put_int(prompt);
        out.put(">");
        const std::size_t reads = source.reads();
        int value = 0;
        const scan result = in.read_int(value);
        if (source.reads() > reads)
            seen.push_back(sink.text);
        if (result == scan::end)
            return seen;
    }
}

TEST(reader, flushes_only_before_waiting)
{
    // Input that is already there: nothing is written while it lasts.
    EXPECT_EQ(output_seen_at_each_read("1 2 3", {}), (std::vector<std::string>{"", "", ""}));
    // A read that would wait sees every prompt before it.
    EXPECT_EQ(output_seen_at_each_read("1 2 3", {0, 2}),
              (std::vector<std::string>{"P0>", "P0>", "P0>P1>P2>"}));
}

struct failed_prompt_case {
    const char* prompt;
    std::size_t output_capacity;
    std::vector<std::size_t> waits_before;
};

TEST(reader, no_read_once_writer_failed)
{
    for (const failed_prompt_case& c : {
             // Found by the flush before a read that would wait.
             failed_prompt_case{"prompt", 64, {0}},
             // Found earlier, when the prompt filled the output buffer.
             failed_prompt_case{"prompt that fills the buffer", 8, {}},
             // Found as soon as the prompt fills the buffer exactly, with
             // input ready that would otherwise be read.
             failed_prompt_case{"fills", 5, {}},
         }) {
        SCOPED_TRACE(c.prompt);
        memory_source source{"1 2 3", SIZE_MAX, c.waits_before};
        memory_sink sink{SIZE_MAX, 0, EPIPE};
        std::vector<char> out_buffer(c.output_capacity);
        char in_buffer[8];
        console::writer out{sink, out_buffer.data(), out_buffer.size()};
        console::reader in{source, in_buffer, sizeof in_buffer, &out};
        out.put(c.prompt);
        int value = 0;
        EXPECT_EQ(in.read_int(value), scan::end);
        EXPECT_EQ(source.reads(), 0U);
        EXPECT_EQ(out.error(), EPIPE);
        EXPECT_EQ(in.error(), 0);
    }
}

TEST(writer, whole_buffers_until_flushed)
{
    memory_sink sink;
    char buffer[8];
    console::writer out{sink, buffer, sizeof buffer};
    out.put("abc");
    out.put("defghijklmnopqrs");
    out.put_int(-2147483648);
    EXPECT_EQ(sink.writes, (std::vector<std::string>{"abcdefgh", "ijklmnop", "qrs-2147"}));
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(sink.text, "abcdefghijklmnopqrs-2147483648");
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(sink.writes.size(), 4U) << "flushing an empty buffer wrote";
}

TEST(writer, resumes_partial_writes)
{
    memory_sink sink{3};
    char buffer[64];
    console::writer out{sink, buffer, sizeof buffer};
    const std::string text = "Istruzione 2: -2147483648\n";
    out.put(text);
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(sink.text, text);
}

TEST(writer, drops_all_after_a_failure)
{
    memory_sink sink{SIZE_MAX, 1, ENOSPC};
    char buffer[4];
    console::writer out{sink, buffer, sizeof buffer};
    out.put("abcdefghijkl");
    EXPECT_EQ(out.error(), ENOSPC);
    out.put("mnop");
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(sink.text, "abcd");
    EXPECT_EQ(sink.writes.size(), 2U) << "wrote again after a failure";
}

TEST(writer, put_int_at_the_buffer_edge)
{
    // The longest int takes 11 bytes: with 10, 11 or 12 bytes free it fits
    // in the buffer or not, and is written in one piece or in two.
    constexpr std::size_t capacity = 16;
    for (const std::size_t free : {std::size_t{10}, std::size_t{11}, std::size_t{12}}) {
        for (const int value : {INT_MIN, INT_MAX, -1, 0, 7, 14, -30, 1'000'000'000}) {
            SCOPED_TRACE(std::to_string(free) + " bytes free, " + std::to_string(value));
            memory_sink sink;
            char buffer[capacity];
            console::writer out{sink, buffer, capacity};
            const std::string before(capacity - free, '.');
            out.put(before);
            out.put_int(value);
            out.put("|");
            EXPECT_TRUE(out.flush());
            EXPECT_EQ(sink.text, before + std::to_string(value) + "|");
            for (std::size_t i = 0; i + 1 < sink.writes.size(); ++i)
                EXPECT_EQ(sink.writes[i].size(), capacity) << "a write of less than a buffer";
        }
    }
}

} // namespace
