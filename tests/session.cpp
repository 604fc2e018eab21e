#include "session.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// forkpty() and openpty()
#if __has_include(<pty.h>)
#include <pty.h> // Linux
#elif __has_include(<libutil.h>)
#include <libutil.h> // FreeBSD
#else
#include <util.h> // macOS, NetBSD, OpenBSD
#endif

extern char** environ; // NOLINT: POSIX declares it nowhere

namespace session {

namespace {

using clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void set_nonblocking(int fd)
{
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A pipe whose ends are closed on exec (pipe2 is not everywhere).
void make_pipe(int fds[2])
{
    if (pipe(fds) != 0)
        fail("pipe");
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
}

// The program under test, and what runs it if anything.
const char* program_path()
{
    const char* path = std::getenv("RADDOPPIO_TEST_PROGRAM");
    return path != nullptr && *path != '\0' ? path : RADDOPPIO_PROGRAM;
}

const char* emulator_path()
{
    const char* path = std::getenv("RADDOPPIO_TEST_EMULATOR");
    return path != nullptr && *path != '\0' ? path : nullptr;
}

void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// open(), failing the test when the file cannot be opened: a stream the
// test asked for must not silently become a closed one.
int open_or_fail(const char* path, int flags)
{
    const int fd = open(path, flags | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(std::string{"open "} + path);
    return fd;
}

// Opens what the child's descriptor gets for `kind`, or -1 for none. For a
// pipe, `ours` receives the test's end; a file is `path`.
int open_stream(stream kind, bool for_input, int& ours, const char* path)
{
    int fds[2];
    switch (kind) {
    case stream::pipe:
        make_pipe(fds);
        ours = for_input ? fds[1] : fds[0];
        return for_input ? fds[0] : fds[1];
    case stream::closed:
        return -1;
    case stream::dev_full:
        return open_or_fail("/dev/full", O_WRONLY);
    case stream::widowed_pipe:
        make_pipe(fds);
        close(for_input ? fds[1] : fds[0]);
        return for_input ? fds[0] : fds[1];
    case stream::directory:
        return open_or_fail("/", O_RDONLY | O_DIRECTORY);
    case stream::file:
        if (path == nullptr)
            throw std::invalid_argument("a file stream without a file name");
        if (for_input)
            return open_or_fail(path, O_RDONLY);
        return open_or_fail(path, O_WRONLY | O_CREAT | O_TRUNC);
    }
    return -1;
}

// A pseudo-terminal whose two sides are closed on exec; the terminal side
// without echo if asked.
void open_terminal(int& ours, int& theirs, bool echo)
{
    if (openpty(&ours, &theirs, nullptr, nullptr, nullptr) != 0)
        fail("openpty");
    fcntl(ours, F_SETFD, FD_CLOEXEC);
    fcntl(theirs, F_SETFD, FD_CLOEXEC);
    if (echo)
        return;
    termios mode{};
    if (tcgetattr(theirs, &mode) != 0)
        fail("tcgetattr");
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (tcsetattr(theirs, TCSANOW, &mode) != 0)
        fail("tcsetattr");
}

// `fd` moved above the standard descriptors, which it could otherwise be
// when the test runs with one of them closed: placing one of the child's
// streams would then overwrite another, or leave one where it is, still
// closed on exec (dup2 onto itself changes nothing).
int above_standard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0)
        fail("fcntl F_DUPFD_CLOEXEC");
    close(fd);
    return moved;
}

// In the child between fork and exec: only async-signal-safe calls. `fd`
// is above the standard descriptors (see above_standard), or -1.
void place(int fd, int target)
{
    if (fd < 0)
        close(target);
    else if (dup2(fd, target) < 0)
        _exit(126);
}

// The environment the child is given: this process's, with the preloaded
// library added (and AddressSanitizer told that it does not come first),
// built before fork.
class environment {
public:
    explicit environment(const char* preload)
    {
        if (preload == nullptr)
            return;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text{*entry};
            if (!text.starts_with("LD_PRELOAD=") && !text.starts_with("ASAN_OPTIONS="))
                entries_.emplace_back(text);
        }
        entries_.push_back(std::string{"LD_PRELOAD="} + preload);
        const char* asan = std::getenv("ASAN_OPTIONS");
        entries_.push_back(std::string{"ASAN_OPTIONS=verify_asan_link_order=0"} +
                           (asan != nullptr && *asan != '\0' ? std::string{":"} + asan : ""));
        for (std::string& entry : entries_)
            pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }

    // The environment, or null for this process's own.
    char* const* get() const { return pointers_.empty() ? nullptr : pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// What the child executes and how, settled before fork: getenv and
// allocation are not among the calls a child may make before exec.
struct command {
    explicit command(const options& how) : env(how.preload), limits(how) {}

    const char* program = program_path();
    const char* emulator = emulator_path();
    environment env;
    const options& limits;
};

// Sets a signal's action in the child (sigaction, being async-signal-safe).
void set_signal_action(int signal_number, void (*action)(int))
{
    struct sigaction request {};
    request.sa_handler = action;
    sigemptyset(&request.sa_mask);
    sigaction(signal_number, &request, nullptr);
}

[[noreturn]] void exec_program(const command& what)
{
    set_signal_action(SIGPIPE, what.limits.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (what.limits.output_limit != 0) {
        const rlimit limit{what.limits.output_limit, what.limits.output_limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(126);
        set_signal_action(SIGXFSZ, SIG_IGN);
    }
    const char* const program = what.program;
    const char* const emulator = what.emulator;
    const char* const file = emulator != nullptr ? emulator : program;
    char* const with_emulator[] = {const_cast<char*>(emulator), const_cast<char*>(program),
                                   nullptr};
    char* const alone[] = {const_cast<char*>(program), nullptr};
    char* const* const argv = emulator != nullptr ? with_emulator : alone;
    if (what.env.get() != nullptr)
        execve(file, argv, what.env.get());
    else
        execvp(file, argv);
    _exit(127);
}

} // namespace

bool emulated_program() { return emulator_path() != nullptr; }

bool windows_program() { return std::string_view{program_path()}.ends_with(".exe"); }

bool wasi_program() { return std::string_view{program_path()}.ends_with(".wasm"); }

child::child(const options& how)
{
    // A write to a child that has gone must fail here, not kill the test.
    signal(SIGPIPE, SIG_IGN);
    const command what{how};
    if (how.terminal == terminal::all) {
        pid_ = forkpty(&out_, nullptr, nullptr, nullptr);
        if (pid_ < 0)
            fail("forkpty");
        if (pid_ == 0)
            exec_program(what);
        in_ = dup(out_);
        set_nonblocking(in_);
        set_nonblocking(out_);
        return;
    }
    int theirs_in = -1;
    int theirs_out = -1;
    if (how.terminal == terminal::input_only)
        open_terminal(in_, theirs_in, false);
    else
        theirs_in = open_stream(how.input, true, in_, how.input_file);
    if (how.terminal == terminal::output_only)
        open_terminal(out_, theirs_out, true);
    else
        theirs_out = open_stream(how.output, false, out_, how.output_file);
    int theirs_err = how.error_to_output && theirs_out >= 0
                         ? fcntl(theirs_out, F_DUPFD_CLOEXEC, 0)
                         : open_stream(stream::pipe, false, err_, nullptr);
    if (how.error_to_output && theirs_out >= 0 && theirs_err < 0)
        fail("fcntl F_DUPFD_CLOEXEC");
    theirs_in = above_standard(theirs_in);
    theirs_out = above_standard(theirs_out);
    theirs_err = above_standard(theirs_err);
    if (how.nonblocking_input)
        set_nonblocking(theirs_in);
    if (how.nonblocking_output)
        set_nonblocking(theirs_out);
    pid_ = fork();
    if (pid_ < 0)
        fail("fork");
    if (pid_ == 0) {
        place(theirs_in, STDIN_FILENO);
        place(theirs_out, STDOUT_FILENO);
        place(theirs_err, STDERR_FILENO);
        exec_program(what);
    }
    close_fd(theirs_in);
    close_fd(theirs_out);
    close_fd(theirs_err);
    set_nonblocking(in_);
    set_nonblocking(out_);
    set_nonblocking(err_);
}

child::~child()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
}

// Moves bytes until `pending` is all written (when given) and `done()`
// holds, or output ends, or the deadline passes. Returns whether the goal
// was reached.
bool child::pump(std::string_view* pending, const std::function<bool()>& done, duration timeout)
{
    const auto deadline = clock::now() + timeout;
    std::array<char, 65536> chunk;
    for (;;) {
        const bool written = pending == nullptr || pending->empty();
        if (written && done())
            return true;
        if (out_ < 0 && err_ < 0)
            return false;
        const auto left = std::chrono::duration_cast<duration>(deadline - clock::now()).count();
        if (left <= 0)
            return false;

        std::vector<pollfd> fds;
        if (!written && in_ >= 0)
            fds.push_back({in_, POLLOUT, 0});
        for (const int fd : {out_, err_})
            if (fd >= 0)
                fds.push_back({fd, POLLIN, 0});
        // Wakes up now and then, for goals that no output announces.
        const int wait_ms = static_cast<int>(std::min<long long>(left, 10));
        if (poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR)
            fail("poll");
        for (const pollfd& p : fds) {
            if (p.revents == 0)
                continue;
            if (p.fd == in_) {
                const ssize_t n = write(in_, pending->data(), pending->size());
                if (n > 0)
                    pending->remove_prefix(static_cast<std::size_t>(n));
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    return false; // the child no longer reads
                continue;
            }
            const ssize_t n = read(p.fd, chunk.data(), chunk.size());
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0) { // end of output; EIO on a terminal whose child has gone
                close_fd(p.fd == out_ ? out_ : err_);
                continue;
            }
            const std::string_view piece{chunk.data(), static_cast<std::size_t>(n)};
            if (p.fd == err_)
                err.append(piece);
            else if (on_output)
                on_output(piece);
            else
                out.append(piece);
        }
    }
}

bool child::send(std::string_view bytes, duration timeout)
{
    if (in_ < 0)
        return false;
    return pump(
        &bytes, [] { return true; }, timeout);
}

bool child::await(const std::function<bool()>& done, duration timeout)
{
    return pump(nullptr, done, timeout);
}

bool child::await_output(std::string_view text, duration timeout)
{
    return await([&] { return out.ends_with(text); }, timeout);
}

bool child::await_input_taken(duration timeout)
{
    return await(
        [&] {
            int unread = 0;
            return in_ >= 0 && ioctl(in_, FIONREAD, &unread) == 0 && unread == 0;
        },
        timeout);
}

outcome child::finish(duration timeout, input_at_end input)
{
    const auto deadline = clock::now() + timeout;
    if (input == input_at_end::close)
        close_fd(in_);
    pump(
        nullptr, [] { return false; }, timeout);
    close_fd(in_);

    outcome result;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            result.timed_out = true;
            break;
        }
        usleep(1000);
    }
    pid_ = -1;
    if (WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.out = std::move(out);
    result.err = std::move(err);
    return result;
}

std::size_t child::peak_memory_kib() const
{
    std::ifstream status{"/proc/" + std::to_string(pid_) + "/status"};
    std::string word;
    while (status >> word) {
        if (word == "VmHWM:") {
            std::size_t kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

outcome run(std::string_view input, const options& how, duration timeout)
{
    child program{how};
    program.send(input, timeout);
    return program.finish(timeout);
}

} // namespace session
