// The program end to end on broken standard streams and on inputs far larger
// than its buffers.

#include "model.hpp"
#include "session.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using session::stream;
using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string B{model::b_prompt};
const std::string K{model::k_prompt};

struct broken_case {
    const char* name;
    session::options how;
    std::string input;
    int exit_status; // -1: ended by SIGPIPE
    std::string err;
};

void PrintTo(const broken_case& c, std::ostream* os) { *os << c.name; }

class broken_stream : public ::testing::TestWithParam<broken_case> {};

TEST_P(broken_stream, ends_at_once_and_never_reports_success_after_a_loss)
{
    const broken_case& c = GetParam();
    const session::outcome result = session::run(c.input, c.how, 10s);
    ASSERT_FALSE(result.timed_out);
    if (c.exit_status < 0) {
        EXPECT_EQ(result.signal, SIGPIPE);
    } else {
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exit_status, c.exit_status);
    }
    EXPECT_EQ(result.err, c.err);
}

const std::string many_cycles = [] {
    std::string input;
    for (int i = 0; i < 100000; ++i)
        input += "1 4 1\n";
    return input;
}();

INSTANTIATE_TEST_SUITE_P(
    program, broken_stream,
    ::testing::Values(broken_case{"output_closed",
                                  {.output = stream::closed},
                                  "1 4 0\n",
                                  1,
                                  "raddoppio: write error: "s + std::strerror(EBADF) + "\n"},
                      broken_case{"output_full",
                                  {.output = stream::dev_full},
                                  "1 4 0\n",
                                  1,
                                  "raddoppio: write error: "s + std::strerror(ENOSPC) + "\n"},
                      broken_case{"output_full_mid_run",
                                  {.output = stream::dev_full},
                                  many_cycles,
                                  1,
                                  "raddoppio: write error: "s + std::strerror(ENOSPC) + "\n"},
                      broken_case{
                          "reader_gone", {.output = stream::widowed_pipe}, many_cycles, -1, ""},
                      broken_case{"reader_gone_sigpipe_ignored",
                                  {.output = stream::widowed_pipe, .ignore_sigpipe = true},
                                  many_cycles,
                                  1,
                                  "raddoppio: write error: "s + std::strerror(EPIPE) + "\n"},
                      broken_case{"input_closed",
                                  {.input = stream::closed},
                                  "",
                                  1,
                                  "raddoppio: read error: "s + std::strerror(EBADF) + "\n"},
                      broken_case{"input_a_directory",
                                  {.input = stream::directory},
                                  "",
                                  1,
                                  "raddoppio: read error: "s + std::strerror(EISDIR) + "\n"}),
    [](const ::testing::TestParamInfo<broken_case>& param) { return param.param.name; });

// Peak resident memory allowed, in KiB. Sanitizers reserve shadow memory,
// so their builds are held only to memory that does not grow.
#ifdef RADDOPPIO_SANITIZED
constexpr std::size_t peak_limit_kib = SIZE_MAX;
#else
constexpr std::size_t peak_limit_kib = 4096;
#endif
constexpr std::size_t growth_limit_kib = 512;

struct long_line_case {
    const char* name;
    char fill;         // the 100 MB are this byte, with no line end
    std::string after; // sent once they are taken
    std::string output;
};

void PrintTo(const long_line_case& c, std::ostream* os) { *os << c.name; }

class long_line : public ::testing::TestWithParam<long_line_case> {};

TEST_P(long_line, is_taken_in_constant_memory)
{
    const long_line_case& c = GetParam();
    session::child program;
    ASSERT_TRUE(program.await_output(B));
    const std::size_t at_start = program.peak_memory_kib();

    const std::string chunk(1 << 20, c.fill);
    for (int mb = 0; mb < 100; ++mb)
        ASSERT_TRUE(program.send(chunk, 30s));
    ASSERT_TRUE(program.await_input_taken(30s));
    const std::size_t after = program.peak_memory_kib();
    std::printf("peak resident memory: %zu KiB at start, %zu KiB after 100 MB of '%c'\n", at_start,
                after, c.fill);
    EXPECT_LT(after, peak_limit_kib);
    EXPECT_LT(after, at_start + growth_limit_kib);

    ASSERT_TRUE(program.send(c.after));
    const session::outcome result = program.finish(30s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, c.output);
}

INSTANTIATE_TEST_SUITE_P(large_input, long_line,
                         ::testing::Values(
                             // A refused line: thrown away as it streams, then the prompt again.
                             long_line_case{"of_junk", 'x', "\n1 4 0\n", B + model::cycle(8, 14)},
                             // A number that never ends: all its digits are taken, and at end of
                             // input the program ends quietly.
                             long_line_case{"of_digits", '7', "", B}),
                         [](const ::testing::TestParamInfo<long_line_case>& param) {
                             return param.param.name;
                         });

TEST(large_input, ten_million_cycles_run_in_flat_memory)
{
    constexpr std::size_t cycles = 10'000'000;
    constexpr std::size_t chunk = 10'000;
    const std::string one_cycle = "1 4 1\n";
    const std::string expected = model::cycle(8, 14);

    // Checks the output against the repeated cycle as it streams past.
    session::child program;
    std::size_t received = 0;
    bool matches = true;
    program.on_output = [&](std::string_view piece) {
        while (!piece.empty() && matches) {
            const std::size_t at = received % expected.size();
            const std::size_t n = std::min(piece.size(), expected.size() - at);
            matches = piece.substr(0, n) == std::string_view{expected}.substr(at, n);
            received += n;
            piece.remove_prefix(n);
        }
    };
    const auto received_cycles_and_prompt = [&](std::size_t count) {
        return [&, count] { return !matches || received >= count * expected.size() + B.size(); };
    };

    std::string input;
    for (std::size_t i = 0; i < chunk; ++i)
        input += one_cycle;
    ASSERT_TRUE(program.send(input));
    ASSERT_TRUE(program.await(received_cycles_and_prompt(chunk)));
    const std::size_t early = program.peak_memory_kib();

    for (std::size_t sent = chunk; sent < cycles; sent += chunk)
        ASSERT_TRUE(program.send(input, 120s)) << "after " << sent << " cycles";
    ASSERT_TRUE(program.await(received_cycles_and_prompt(cycles), 120s));
    ASSERT_TRUE(matches) << "output went wrong near byte " << received;
    const std::size_t late = program.peak_memory_kib();
    std::printf("peak resident memory: %zu KiB after %zu cycles, %zu KiB after %zu\n", early, chunk,
                late, cycles);
    EXPECT_LT(late, peak_limit_kib);
    EXPECT_LT(late, early + growth_limit_kib);

    const session::outcome result = program.finish(10s);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(received, cycles * expected.size() + B.size());
}

} // namespace
