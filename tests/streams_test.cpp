// The program end to end on broken standard streams and on inputs far larger
// than its buffers.

#include "model.hpp"
#include "same_bytes.hpp"
#include "session.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using session::stream;
using testing_bytes::same_bytes;
using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string B{model::b_prompt};
const std::string K{model::k_prompt};

struct broken_case {
    const char* name;
    session::options how;
    std::string input;
    const char* failure;  // "read error" or "write error"
    int error;            // its errno on Unix
    bool sigpipe = false; // on Unix, ended quietly by SIGPIPE's default action instead
};

void PrintTo(const broken_case& c, std::ostream* os) { *os << c.name; }

// Checks how the program ended after a failure: with SIGPIPE, or with status
// 1 and one line on standard error that names the failure. A Windows program
// has no SIGPIPE, and gives the system's own text for its error codes.
void expect_failure_reported(const session::outcome& result, const broken_case& c)
{
    if (c.sigpipe && !session::windows_program()) {
        EXPECT_EQ(result.signal, SIGPIPE);
        EXPECT_EQ(result.err, "");
        return;
    }
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 1);
    const std::string prefix = "raddoppio: "s + c.failure + ": ";
    if (!session::windows_program()) {
        EXPECT_EQ(result.err, prefix + std::strerror(c.error) + "\n");
        return;
    }
    EXPECT_TRUE(result.err.starts_with(prefix)) << result.err;
    EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
    EXPECT_GT(result.err.size(), prefix.size() + 1) << "no reason given";
    EXPECT_EQ(result.err.find_first_of("\r\n"), result.err.size() - 1) << "not one line";
}

class broken_stream : public ::testing::TestWithParam<broken_case> {};

TEST_P(broken_stream, ends_at_once_and_never_reports_success_after_a_loss)
{
    const broken_case& c = GetParam();
    const session::outcome result = session::run(c.input, c.how, 10s);
    ASSERT_FALSE(result.timed_out);
    expect_failure_reported(result, c);
}

const std::string many_cycles = [] {
    std::string input;
    for (int i = 0; i < 100000; ++i)
        input += "1 4 1\n";
    return input;
}();

INSTANTIATE_TEST_SUITE_P(
    program, broken_stream,
    ::testing::Values(
        broken_case{"output_closed", {.output = stream::closed}, "1 4 0\n", "write error", EBADF},
        broken_case{"output_full", {.output = stream::dev_full}, "1 4 0\n", "write error", ENOSPC},
        broken_case{"output_full_mid_run",
                    {.output = stream::dev_full},
                    many_cycles,
                    "write error",
                    ENOSPC},
        broken_case{"reader_gone",
                    {.output = stream::widowed_pipe},
                    many_cycles,
                    "write error",
                    EPIPE,
                    true},
        broken_case{"reader_gone_sigpipe_ignored",
                    {.output = stream::widowed_pipe, .ignore_sigpipe = true},
                    many_cycles,
                    "write error",
                    EPIPE},
        broken_case{"input_closed", {.input = stream::closed}, "", "read error", EBADF},
        broken_case{"input_a_directory", {.input = stream::directory}, "", "read error", EISDIR}),
    [](const ::testing::TestParamInfo<broken_case>& param) { return param.param.name; });

TEST(broken_stream, a_failed_prompt_ends_the_program_without_waiting_for_input)
{
    // Nobody would see the prompt, so no reply is awaited, even though the
    // input stays open and silent.
    session::child program{{.output = stream::dev_full}};
    const session::outcome result = program.finish(5s, session::child::input_at_end::keep_open);
    ASSERT_FALSE(result.timed_out) << "the program waited for input";
    expect_failure_reported(result, {"", {}, "", "write error", ENOSPC});
}

// Peak resident memory allowed, in KiB. Sanitizers reserve shadow memory,
// so their builds are held only to memory that does not grow.
#ifdef RADDOPPIO_SANITIZED
constexpr std::size_t peak_limit_kib = SIZE_MAX;
#else
constexpr std::size_t peak_limit_kib = 4096;
#endif
constexpr std::size_t growth_limit_kib = 512;

// Holds the peak memory read late in a run to the caps, given the reading
// taken early. Skips the test, as its last step, where the caps cannot
// apply.
void expect_memory_within_caps(std::size_t early, std::size_t late)
{
    if (early == 0 || late == 0)
        GTEST_SKIP() << "memory caps: this system does not tell a process's peak memory";
    EXPECT_LT(late, early + growth_limit_kib);
    if (session::windows_program())
        GTEST_SKIP() << "the cap on peak memory: wine itself takes about 15 MB of a Windows "
                        "program's memory (growth was checked)";
    EXPECT_LT(late, peak_limit_kib);
}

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

    ASSERT_TRUE(program.send(c.after));
    const session::outcome result = program.finish(30s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(same_bytes(result.out, c.output));
    expect_memory_within_caps(at_start, after);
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

    const session::outcome result = program.finish(10s);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(received, cycles * expected.size() + B.size());
    expect_memory_within_caps(early, late);
}

// A scratch directory, removed with what it holds.
class scratch_directory {
public:
    scratch_directory()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/raddoppio-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        path_ = pattern;
    }
    ~scratch_directory() { std::filesystem::remove_all(path_); }
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;

    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

TEST(files, take_and_get_the_same_bytes_as_pipes)
{
    // No carriage return comes before a line feed, and a Ctrl-Z byte is a
    // refused reply, not the end: no text mode of a C runtime is in the way.
    // Input from a file never makes the program wait, so nothing is written
    // before the buffer fills or the program ends.
    const scratch_directory scratch;
    const std::string in = scratch.file("in");
    const std::string out = scratch.file("out");
    std::ofstream{in, std::ios::binary} << "1 4 1\n\x1a\n2 4 0\n";
    session::child program{{.input = stream::file,
                            .output = stream::file,
                            .input_file = in.c_str(),
                            .output_file = out.c_str()}};
    const session::outcome result = program.finish(10s);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    std::ifstream written{out, std::ios::binary};
    const std::string output{std::istreambuf_iterator<char>(written),
                             std::istreambuf_iterator<char>()};
    EXPECT_TRUE(same_bytes(output, model::cycle(8, 14) + B + model::cycle(16, 28)));
}

// A parent may hand its standard streams over in non-blocking mode; their
// mode is shared with it, so the program waits on them as they are.
TEST(non_blocking_stream, replies_that_come_late_are_waited_for)
{
    session::child program{{.nonblocking_input = true}};
    for (const char* reply : {"1\n", "4\n", "0\n"}) {
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(program.send(reply));
    }
    const session::outcome result = program.finish(10s);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(same_bytes(result.out, model::cycle(8, 14)));
}

TEST(non_blocking_stream, a_slow_reader_loses_nothing)
{
    constexpr int cycles = 100'000;
    std::string input;
    std::string expected;
    for (int i = 1; i <= cycles; ++i) {
        input += i < cycles ? "1 4 1\n" : "1 4 0\n";
        expected += model::cycle(8, 14);
    }
    session::child program{{.nonblocking_output = true}};
    std::string received;
    program.on_output = [&](std::string_view piece) {
        received.append(piece);
        std::this_thread::sleep_for(1ms); // so that the pipe fills up
    };
    ASSERT_TRUE(program.send(input, 60s));
    const session::outcome result = program.finish(60s);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(same_bytes(received, expected));
}

} // namespace
