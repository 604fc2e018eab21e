#include "console.hpp"
#include "memory_streams.hpp"
#include "model.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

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

TEST_P(reading, gives_the_same_results_however_the_input_is_cut)
{
    const reading_case& c = GetParam();
    for (const std::size_t capacity : {1UL, 2UL, 3UL, 7UL, 64UL, 65536UL}) {
        for (const std::size_t piece : {1UL, 3UL, SIZE_MAX}) {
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
        reading_case{std::string(200, '9') + "\n6", "! 6 ."}, reading_case{"99999999999", "."},
        // Not a number: the rest of the line goes, through its line feed.
        reading_case{"+-5\n3", "! 3 ."}, reading_case{"-\n3", "! 3 ."},
        reading_case{"- 3\n4", "! 4 ."}, reading_case{"x\n\n3", "! 3 ."},
        reading_case{std::string("\0\x01\xff 9\n8", 8), "! 8 ."},
        reading_case{"abc\r\n1\r\n", "! 1 ."},
        // End of input while a bad line is being skipped.
        reading_case{"x", "."}, reading_case{"1 +", "1 ."}, reading_case{"+", "."},
        reading_case{std::string(5000, 'x'), "."}));

TEST(console_reader, leaves_the_value_alone_and_ends_for_good_at_end_of_input)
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
    ssize_t read(char*, std::size_t) override
    {
        errno = EISDIR;
        return -1;
    }
    bool ready() override { return true; }
};

TEST(console_reader, reports_a_failed_read_as_the_end_with_its_error)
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
        out.put("P" + std::to_string(prompt) + ">");
        const std::size_t reads = source.reads();
        int value = 0;
        const scan result = in.read_int(value);
        if (source.reads() > reads)
            seen.push_back(sink.text);
        if (result == scan::end)
            return seen;
    }
}

TEST(console_reader, flushes_its_writer_only_before_a_read_that_would_wait)
{
    // Input that is already there: nothing is written while it lasts.
    EXPECT_EQ(output_seen_at_each_read("1 2 3", {}), (std::vector<std::string>{"", "", ""}));
    // A read that would wait sees every prompt before it.
    EXPECT_EQ(output_seen_at_each_read("1 2 3", {0, 2}),
              (std::vector<std::string>{"P0>", "P0>", "P0>P1>P2>"}));
}

TEST(console_reader, ends_without_reading_once_its_writer_has_failed)
{
    memory_source source{"1 2 3"};
    memory_sink sink{SIZE_MAX, 0, EPIPE};
    char out_buffer[8];
    char in_buffer[8];
    console::writer out{sink, out_buffer, sizeof out_buffer};
    console::reader in{source, in_buffer, sizeof in_buffer, &out};
    out.put("prompt that fills the buffer");
    int value = 0;
    EXPECT_EQ(in.read_int(value), scan::end);
    EXPECT_EQ(source.reads(), 0U);
    EXPECT_EQ(out.error(), EPIPE);
}

TEST(console_writer, writes_only_whole_buffers_until_flushed)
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

TEST(console_writer, resumes_after_partial_writes)
{
    memory_sink sink{3};
    char buffer[64];
    console::writer out{sink, buffer, sizeof buffer};
    const std::string text = "Istruzione 2: -2147483648\n";
    out.put(text);
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(sink.text, text);
}

TEST(console_writer, drops_everything_after_a_failed_write_and_says_so)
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

TEST(console_writer, prints_integers_in_decimal)
{
    memory_sink sink;
    char buffer[128];
    console::writer out{sink, buffer, sizeof buffer};
    for (const int value : {0, 7, -1, 14, -30, INT_MAX, INT_MIN}) {
        out.put_int(value);
        out.put(",");
    }
    out.flush();
    EXPECT_EQ(sink.text, "0,7,-1,14,-30,2147483647,-2147483648,");
}

// Signals from an interval timer, with a handler that does not restart
// interrupted calls, while a test blocks on a pipe.
class interrupting_timer {
public:
    interrupting_timer()
    {
        count = 0;
        struct sigaction action {};
        action.sa_handler = [](int) { count = count + 1; };
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGALRM, &action, &old_);
        const itimerval every_ms{{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &every_ms, nullptr);
    }
    ~interrupting_timer()
    {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &old_, nullptr);
    }
    interrupting_timer(const interrupting_timer&) = delete;
    interrupting_timer& operator=(const interrupting_timer&) = delete;

    static inline volatile sig_atomic_t count = 0;

private:
    struct sigaction old_ {};
};

// Starts `work` on a thread that never takes SIGALRM, so the signals land on
// the calling thread.
std::thread thread_without_alarms(std::function<void()> work)
{
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    std::thread thread{std::move(work)};
    pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
    return thread;
}

TEST(console_descriptors, an_interrupted_read_is_retried_and_loses_nothing)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread late_writer = thread_without_alarms([&] {
        usleep(100'000);
        ASSERT_EQ(write(fds[1], "12345\n", 6), 6);
        close(fds[1]);
    });
    int value = 0;
    scan result;
    int signals = 0;
    {
        interrupting_timer timer;
        console::descriptor_source source{fds[0]};
        char buffer[16];
        console::reader in{source, buffer, sizeof buffer, nullptr};
        result = in.read_int(value);
        signals = interrupting_timer::count;
    }
    late_writer.join();
    close(fds[0]);
    EXPECT_GT(signals, 0) << "the read was never interrupted";
    EXPECT_EQ(result, scan::number);
    EXPECT_EQ(value, 12345);
}

TEST(console_descriptors, an_interrupted_write_is_resumed_and_loses_nothing)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string text;
    for (int i = 0; text.size() < (1U << 20); ++i)
        text += std::to_string(i) + '\n';
    std::string received;
    std::thread late_reader = thread_without_alarms([&] {
        usleep(100'000);
        char chunk[4096];
        ssize_t n;
        while ((n = read(fds[0], chunk, sizeof chunk)) > 0) {
            received.append(chunk, static_cast<std::size_t>(n));
            usleep(100);
        }
    });
    bool flushed = false;
    int signals = 0;
    {
        interrupting_timer timer;
        console::descriptor_sink sink{fds[1]};
        std::vector<char> buffer(256 * 1024);
        console::writer out{sink, buffer.data(), buffer.size()};
        out.put(text);
        flushed = out.flush();
        signals = interrupting_timer::count;
    }
    close(fds[1]);
    late_reader.join();
    close(fds[0]);
    EXPECT_GT(signals, 0) << "the write was never interrupted";
    EXPECT_TRUE(flushed);
    EXPECT_EQ(received, text);
}

} // namespace
