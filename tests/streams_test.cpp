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
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using session::stream;
using testing_bytes::same_bytes;
using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string B{model::b_prompt};
const std::string K{model::k_prompt};

struct failure {
    const char* what;   // "read error" or "write error"
    int error;          // its errno on Unix
    int wasi_error = 0; // its errno under WASI where Node gives another
};

struct broken_case {
    const char* name;
    session::options how;
    std::string input;
    std::vector<failure> failures; // each reported on a line of its own, in this order
    bool sigpipe = false;          // on Unix, ended quietly by SIGPIPE's default action instead
};

void PrintTo(const broken_case& c, std::ostream* os) { *os << c.name; }

// Why a case cannot be run against the program under test, or nullptr.
const char* unrunnable(const broken_case& c)
{
    if (!session::wasi_program())
        return nullptr;
    if (c.how.input == stream::closed || c.how.output == stream::closed)
        return "Node reopens a closed standard stream as /dev/null before a WASI program starts";
    if (c.failures.size() > 1)
        return "under Node, no input counts as ready, so the prompt is written, and fails, "
               "before any read is tried";
    return nullptr;
}

// Checks how the program ended after a failure: with SIGPIPE, or with status
// 1 and one line on standard error for each failure. Without SIGPIPE, as on
// Windows and under WASI, a reader that has gone is a write error. A Windows
// program gives the system's own texts for its error codes.
void expect_failures_reported(const session::outcome& result, const broken_case& c)
{
    if (c.sigpipe && !session::windows_program() && !session::wasi_program()) {
        EXPECT_EQ(result.signal, SIGPIPE);
        EXPECT_EQ(result.err, "");
        return;
    }
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 1);
    if (!session::windows_program()) {
        std::string expected;
        for (const failure& f : c.failures) {
            const int error = session::wasi_program() && f.wasi_error != 0 ? f.wasi_error : f.error;
            expected += "raddoppio: "s + f.what + ": " + std::strerror(error) + "\n";
        }
        EXPECT_EQ(result.err, expected);
        return;
    }
    std::string_view lines = result.err;
    for (const failure& f : c.failures) {
        const std::string prefix = "raddoppio: "s + f.what + ": ";
        const std::size_t line_end = lines.find('\n');
        ASSERT_NE(line_end, std::string_view::npos)
            << "no line for the " << f.what << " in " << result.err;
        const std::string_view line = lines.substr(0, line_end);
        EXPECT_TRUE(line.starts_with(prefix)) << line;
        EXPECT_GT(line.size(), prefix.size()) << "no reason given: " << line;
        EXPECT_EQ(line.find('\r'), std::string_view::npos) << "not one line: " << line;
        lines.remove_prefix(line_end + 1);
    }
    EXPECT_EQ(lines, "") << "more lines than failures";
}

class broken_stream : public ::testing::TestWithParam<broken_case> {};

TEST_P(broken_stream, reported)
{
    const broken_case& c = GetParam();
    if (const char* reason = unrunnable(c))
        GTEST_SKIP() << reason;
    const session::outcome result = session::run(c.input, c.how, 10s);
    ASSERT_FALSE(result.timed_out);
    expect_failures_reported(result, c);
}

const std::string many_cycles = [] {
    std::string input;
    for (int i = 0; i < 100000; ++i)
        input += "1 4 1\n";
    return input;
}();

const failure read_error_bad_descriptor{"read error", EBADF};
// Node's WASI refuses to read a directory before the system is asked.
const failure read_error_directory{"read error", EISDIR, EBADF};
const failure write_error_bad_descriptor{"write error", EBADF};
const failure write_error_full{"write error", ENOSPC};
const failure write_error_pipe{"write error", EPIPE};

INSTANTIATE_TEST_SUITE_P(
    e2e, broken_stream,
    ::testing::Values(
        broken_case{
            "output_closed", {.output = stream::closed}, "1 4 0\n", {write_error_bad_descriptor}},
        broken_case{"output_full", {.output = stream::dev_full}, "1 4 0\n", {write_error_full}},
        // The first write fails, with much input left: none of it is read.
        broken_case{"output_full_long_input",
                    {.output = stream::dev_full},
                    many_cycles,
                    {write_error_full}},
        broken_case{
            "reader_gone", {.output = stream::widowed_pipe}, many_cycles, {write_error_pipe}, true},
        broken_case{"reader_gone_no_sigpipe",
                    {.output = stream::widowed_pipe, .ignore_sigpipe = true},
                    many_cycles,
                    {write_error_pipe}},
        broken_case{"input_closed", {.input = stream::closed}, "", {read_error_bad_descriptor}},
        broken_case{"input_a_directory", {.input = stream::directory}, "", {read_error_directory}},
        broken_case{"both_fail",
                    {.input = stream::directory, .output = stream::dev_full},
                    "",
                    {read_error_directory, write_error_full}}),
    [](const ::testing::TestParamInfo<broken_case>& param) { return param.param.name; });

TEST(broken_stream, failed_prompt_ends_without_waiting)
{
    // Nobody would see the prompt, so no reply is awaited, even though the
    // input stays open and silent.
    session::child program{{.output = stream::dev_full}};
    const session::outcome result = program.finish(5s, session::child::input_at_end::keep_open);
    ASSERT_FALSE(result.timed_out) << "the program waited for input";
    expect_failures_reported(result, {"", {}, "", {write_error_full}});
}

// Peak resident memory allowed, in KiB. Sanitizers reserve shadow memory,
// so their builds are held only to memory that does not grow.
#ifdef RADDOPPIO_SANITIZED
constexpr std::size_t peak_limit_kib = SIZE_MAX;
#else
constexpr std::size_t peak_limit_kib = 4096;
#endif
// Node's heap around a WASI program grows by itself while it moves input to
// the program: by 340 KiB from 1 MB to 100 MB of input, and by 500 KiB more
// to 400 MB, where a program that kept its input would grow by hundreds of
// megabytes.
std::size_t growth_limit_kib() { return session::wasi_program() ? 2048 : 512; }

// Holds the peak memory read late in a run to the caps, given the reading
// taken early. Skips the test, as its last step, where the caps cannot
// apply.
void expect_memory_within_caps(std::size_t early, std::size_t late)
{
    if (early == 0 || late == 0)
        GTEST_SKIP() << "memory caps: this system does not tell a process's peak memory";
    EXPECT_LT(late, early + growth_limit_kib());
    if (session::windows_program())
        GTEST_SKIP() << "the cap on peak memory: wine itself takes about 15 MB of a Windows "
                        "program's memory (growth was checked)";
    if (session::wasi_program())
        GTEST_SKIP() << "the cap on peak memory: Node itself takes tens of MB around a WASI "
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

TEST_P(long_line, constant_memory)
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

TEST(large_input, ten_million_cycles_in_flat_memory)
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

TEST(files, same_bytes_as_pipes)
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

// A file system that refuses to store more (a quota, a full disk) part-way
// through a run: what came before the failure is all there, and the loss is
// reported.
TEST(broken_stream, output_lost_mid_run)
{
    constexpr unsigned long limit = 100'000; // more than one buffer, less than the output
    const scratch_directory scratch;
    const std::string out = scratch.file("out");
    session::child program{
        {.output = stream::file, .output_file = out.c_str(), .output_limit = limit}};
    program.send(many_cycles, 30s); // taken only until output is lost
    const session::outcome result = program.finish(10s);
    ASSERT_FALSE(result.timed_out);
    expect_failures_reported(result, {"", {}, "", {{"write error", EFBIG}}});

    std::string expected;
    while (expected.size() < limit)
        expected += model::cycle(8, 14);
    expected.resize(limit);
    std::ifstream written{out, std::ios::binary};
    const std::string output{std::istreambuf_iterator<char>(written),
                             std::istreambuf_iterator<char>()};
    EXPECT_TRUE(same_bytes(output, expected));
}

// Why a preloaded close() cannot stand in for the program's, or nullptr.
const char* cannot_preload_close(const char* library)
{
    if (library == nullptr)
        return "no library to preload on this system";
    if (session::windows_program())
        return "on Windows, closing standard output has nothing to report";
    if (session::wasi_program())
        return "Node closes a WASI program's standard output without the preloaded close()";
    return nullptr;
}

#ifdef RADDOPPIO_CLOSE_EDQUOT
const char* const close_fails_edquot = RADDOPPIO_CLOSE_EDQUOT;
const char* const close_fails_eintr = RADDOPPIO_CLOSE_EINTR;
#else
const char* const close_fails_edquot = nullptr;
const char* const close_fails_eintr = nullptr;
#endif

// Some file systems (NFS, CIFS, FUSE) report at close that what was written
// could not be stored.
TEST(broken_stream, failed_close_is_a_write_error)
{
    if (const char* reason = cannot_preload_close(close_fails_edquot))
        GTEST_SKIP() << reason;
    const session::outcome result = session::run("1 4 0\n", {.preload = close_fails_edquot}, 10s);
    ASSERT_FALSE(result.timed_out);
    EXPECT_TRUE(same_bytes(result.out, model::cycle(8, 14)));
    expect_failures_reported(result, {"", {}, "", {{"write error", EDQUOT}}});
}

// A close that a signal interrupts has released the descriptor all the same
// (on Linux): closing it again would fail, or close another one.
TEST(broken_stream, interrupted_close_is_not_a_failure)
{
    if (const char* reason = cannot_preload_close(close_fails_eintr))
        GTEST_SKIP() << reason;
    const session::outcome result = session::run("1 4 0\n", {.preload = close_fails_eintr}, 10s);
    ASSERT_FALSE(result.timed_out);
    EXPECT_TRUE(same_bytes(result.out, model::cycle(8, 14)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
}

// With standard error on standard output's pipe, as `2>&1` or a terminal
// has them, the line that says why the program ended comes after the last
// prompt, not in the middle of it.
TEST(broken_stream, error_line_follows_the_last_output)
{
    const session::outcome result =
        session::run("", {.input = stream::directory, .error_to_output = true}, 10s);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "");
    const std::string line = "raddoppio: read error: ";
    ASSERT_TRUE(result.out.starts_with(B + line)) << result.out;
    EXPECT_EQ(result.out.find('\n', B.size()), result.out.size() - 1) << result.out;
}

// A parent may hand its standard streams over in non-blocking mode; their
// mode is shared with it, so the program waits on them as they are.
TEST(non_blocking, late_replies_are_waited_for)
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

TEST(non_blocking, slow_reader_loses_nothing)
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
