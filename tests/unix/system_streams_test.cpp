// The binding to Unix file descriptors: interrupted calls, descriptors in
// non-blocking mode, and when input counts as waiting.

#include "console.hpp"
#include "descriptor_streams.hpp"
#include "same_bytes.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

using console::scan;
using testing_bytes::same_bytes;

// A pipe, closed with the test.
class test_pipe {
public:
    test_pipe()
    {
        int fds[2];
        if (pipe(fds) != 0)
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
        read_end = fds[0];
        write_end = fds[1];
    }
    ~test_pipe()
    {
        close_read_end();
        close_write_end();
    }
    test_pipe(const test_pipe&) = delete;
    test_pipe& operator=(const test_pipe&) = delete;

    void close_read_end() { close_fd(read_end); }
    void close_write_end() { close_fd(write_end); }

    int read_end = -1;
    int write_end = -1;

private:
    static void close_fd(int& fd)
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A megabyte of numbered lines.
std::string megabyte_of_text()
{
    std::string text;
    for (int i = 0; text.size() < (1U << 20); ++i)
        text += std::to_string(i) + '\n';
    return text;
}

// Everything that arrives at `fd` until its writer closes, taken slowly after
// a pause, so that a writer fills the pipe and has to wait for room.
std::string read_slowly(int fd)
{
    usleep(100'000);
    std::string received;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) {
        received.append(chunk, static_cast<std::size_t>(n));
        usleep(100);
    }
    return received;
}

// Fills the pipe whose write end, in non-blocking mode, is `fd`, with 'f's
// until it takes no more. Returns how many it took.
std::size_t fill(int fd)
{
    const std::string chunk(4096, 'f');
    std::size_t filled = 0;
    for (;;) {
        const ssize_t n = write(fd, chunk.data(), chunk.size());
        if (n <= 0)
            return filled;
        filled += static_cast<std::size_t>(n);
    }
}

// Everything that arrives at `fd` until its writer closes.
std::string read_all(int fd)
{
    std::string received;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        received.append(chunk, static_cast<std::size_t>(n));
    return received;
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

TEST(descriptors, interrupted_read_is_retried)
{
    test_pipe pipe;
    std::thread late_writer = thread_without_alarms([&] {
        usleep(100'000);
        EXPECT_EQ(write(pipe.write_end, "12345\n", 6), 6);
        pipe.close_write_end();
    });
    int value = 0;
    scan result;
    int signals = 0;
    {
        interrupting_timer timer;
        platform::descriptor_source source{pipe.read_end};
        char buffer[16];
        console::reader in{source, buffer, sizeof buffer, nullptr};
        result = in.read_int(value);
        signals = interrupting_timer::count;
    }
    late_writer.join();
    EXPECT_GT(signals, 0) << "the read was never interrupted";
    EXPECT_EQ(result, scan::number);
    EXPECT_EQ(value, 12345);
}

TEST(descriptors, interrupted_write_is_resumed)
{
    test_pipe pipe;
    const std::string text = megabyte_of_text();
    std::string received;
    std::thread late_reader = thread_without_alarms([&] { received = read_slowly(pipe.read_end); });
    bool flushed = false;
    int signals = 0;
    {
        interrupting_timer timer;
        platform::descriptor_sink sink{pipe.write_end};
        std::vector<char> buffer(256 * 1024);
        console::writer out{sink, buffer.data(), buffer.size()};
        out.put(text);
        flushed = out.flush();
        signals = interrupting_timer::count;
    }
    pipe.close_write_end();
    late_reader.join();
    EXPECT_GT(signals, 0) << "the write was never interrupted";
    EXPECT_TRUE(flushed);
    EXPECT_TRUE(same_bytes(received, text));
}

// The wall-clock time and this thread's processor time taken by some work.
struct time_spent {
    double wall_ms;
    double cpu_ms;
};

double milliseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

time_spent measure(const std::function<void()>& work)
{
    const double wall = milliseconds(CLOCK_MONOTONIC);
    const double cpu = milliseconds(CLOCK_THREAD_CPUTIME_ID);
    work();
    return {milliseconds(CLOCK_MONOTONIC) - wall, milliseconds(CLOCK_THREAD_CPUTIME_ID) - cpu};
}

// Descriptors in non-blocking mode, at a low number and at one that select()
// cannot take, with and without signals interrupting the wait.
enum class descriptor_number { low, above_fd_setsize };

struct non_blocking_case {
    descriptor_number number;
    bool signals;
};

std::string describe(const non_blocking_case& c)
{
    return std::string{c.number == descriptor_number::low ? "low" : "high"} +
           (c.signals ? "_signalled" : "");
}

void PrintTo(const non_blocking_case& c, std::ostream* os) { *os << describe(c); }

class non_blocking : public ::testing::TestWithParam<non_blocking_case> {
protected:
    // Moves `fd` to the number the test is about, in non-blocking mode.
    // Returns false if the process may not have that many descriptors.
    static bool prepare(int& fd)
    {
        set_nonblocking(fd);
        if (GetParam().number == descriptor_number::low)
            return true;
        const int high = fcntl(fd, F_DUPFD_CLOEXEC, FD_SETSIZE);
        if (high < 0)
            return false;
        close(fd);
        fd = high;
        return true;
    }

    // Runs `work` with the interrupting timer on when the case asks for
    // signals, and checks that they came.
    static void run(const std::function<void()>& work)
    {
        if (!GetParam().signals) {
            work();
            return;
        }
        int signals = 0;
        {
            interrupting_timer timer;
            work();
            signals = interrupting_timer::count;
        }
        EXPECT_GT(signals, 0) << "the wait was never interrupted";
    }
};

TEST_P(non_blocking, read_waits)
{
    test_pipe pipe;
    if (!prepare(pipe.read_end))
        GTEST_SKIP() << "no descriptor above FD_SETSIZE: " << std::strerror(errno);
    std::thread late_writer = thread_without_alarms([&] {
        usleep(200'000);
        EXPECT_EQ(write(pipe.write_end, "12345\n", 6), 6);
    });
    platform::descriptor_source source{pipe.read_end};
    char buffer[16];
    console::reader in{source, buffer, sizeof buffer, nullptr};
    int value = 0;
    scan result = scan::end;
    const time_spent spent = measure([&] { run([&] { result = in.read_int(value); }); });
    late_writer.join();
    EXPECT_EQ(result, scan::number);
    EXPECT_EQ(value, 12345);
    EXPECT_EQ(in.error(), 0) << std::strerror(in.error());
    EXPECT_NE(fcntl(pipe.read_end, F_GETFL) & O_NONBLOCK, 0) << "the descriptor's mode changed";
    // A wait that spins would take the processor for the whole 200 ms.
    EXPECT_LT(spent.cpu_ms, spent.wall_ms / 4)
        << "the wait took " << spent.cpu_ms << " ms of processor time in " << spent.wall_ms
        << " ms: it does not block";
}

TEST_P(non_blocking, write_waits)
{
    test_pipe pipe;
    if (!prepare(pipe.write_end))
        GTEST_SKIP() << "no descriptor above FD_SETSIZE: " << std::strerror(errno);
    const std::string text = megabyte_of_text();
    std::string received;
    std::thread slow_reader = thread_without_alarms([&] { received = read_slowly(pipe.read_end); });
    platform::descriptor_sink sink{pipe.write_end};
    std::vector<char> buffer(256 * 1024);
    console::writer out{sink, buffer.data(), buffer.size()};
    bool flushed = false;
    run([&] {
        out.put(text);
        flushed = out.flush();
    });
    EXPECT_TRUE(flushed);
    EXPECT_EQ(out.error(), 0) << std::strerror(out.error());
    EXPECT_NE(fcntl(pipe.write_end, F_GETFL) & O_NONBLOCK, 0) << "the descriptor's mode changed";
    pipe.close_write_end();
    slow_reader.join();
    EXPECT_TRUE(same_bytes(received, text));
}

TEST_P(non_blocking, full_pipe_waits)
{
    test_pipe pipe;
    if (!prepare(pipe.write_end))
        GTEST_SKIP() << "no descriptor above FD_SETSIZE: " << std::strerror(errno);
    const std::size_t filled = fill(pipe.write_end);
    std::string received;
    std::thread late_reader = thread_without_alarms([&] {
        usleep(200'000);
        received = read_all(pipe.read_end);
    });
    platform::descriptor_sink sink{pipe.write_end};
    char buffer[16];
    console::writer out{sink, buffer, sizeof buffer};
    bool flushed = false;
    const time_spent spent = measure([&] {
        run([&] {
            out.put("12345\n");
            flushed = out.flush();
        });
    });
    EXPECT_TRUE(flushed);
    EXPECT_EQ(out.error(), 0) << std::strerror(out.error());
    EXPECT_NE(fcntl(pipe.write_end, F_GETFL) & O_NONBLOCK, 0) << "the descriptor's mode changed";
    pipe.close_write_end();
    late_reader.join();
    EXPECT_GT(filled, 0U);
    EXPECT_TRUE(same_bytes(received, std::string(filled, 'f') + "12345\n"));
    EXPECT_GE(spent.wall_ms, 150) << "the write did not wait for the reader";
    // A wait that spins would take the processor for the whole 200 ms.
    EXPECT_LT(spent.cpu_ms, spent.wall_ms / 4)
        << "the wait took " << spent.cpu_ms << " ms of processor time in " << spent.wall_ms
        << " ms: it does not block";
}

INSTANTIATE_TEST_SUITE_P(
    descriptors, non_blocking,
    ::testing::Values(non_blocking_case{descriptor_number::low, false},
                      non_blocking_case{descriptor_number::low, true},
                      non_blocking_case{descriptor_number::above_fd_setsize, false},
                      non_blocking_case{descriptor_number::above_fd_setsize, true}),
    [](const ::testing::TestParamInfo<non_blocking_case>& param) { return describe(param.param); });

TEST(descriptors, ready_only_on_input_or_hang_up)
{
    {
        test_pipe pipe;
        platform::descriptor_source source{pipe.read_end};
        EXPECT_FALSE(source.ready()) << "an empty pipe";
        ASSERT_EQ(write(pipe.write_end, "1", 1), 1);
        EXPECT_TRUE(source.ready()) << "a pipe with input";
    }
    {
        test_pipe pipe;
        pipe.close_write_end();
        platform::descriptor_source source{pipe.read_end};
        EXPECT_TRUE(source.ready()) << "a pipe whose writer has gone";
    }
    {
        // poll() answers POLLNVAL here, as macOS's does for a terminal: a
        // read might wait, so the prompt must be flushed first.
        test_pipe pipe;
        const int closed = pipe.read_end;
        pipe.close_read_end();
        platform::descriptor_source source{closed};
        EXPECT_FALSE(source.ready()) << "a descriptor poll() does not take";
    }
    {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        platform::descriptor_source source{fileno(file)};
        EXPECT_TRUE(source.ready()) << "a file";
        std::fclose(file);
    }
}

} // namespace
