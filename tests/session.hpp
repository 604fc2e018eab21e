// Runs the program as a child process with its standard streams wired as a
// test asks, feeds it input and collects its output, all under deadlines: a
// program that hangs makes the test fail instead of blocking.
//
// The program is the one built with the tests, unless the environment names
// another: RADDOPPIO_TEST_PROGRAM, its path, and RADDOPPIO_TEST_EMULATOR, a
// program to run it with (such as wine for a Windows build).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace session {

using namespace std::chrono_literals;
using duration = std::chrono::milliseconds;

// How a standard stream of the child is set up.
enum class stream {
    pipe,         // a pipe to or from the test
    closed,       // no descriptor at all
    dev_full,     // /dev/full: every write fails with ENOSPC
    widowed_pipe, // a pipe whose reading end is already closed
    directory,    // the directory "/": every read fails with EISDIR
    file,         // the file named by options::input_file or options::output_file
};

// Which of the child's standard streams are on a pseudo-terminal, whose
// other side is the test's: what it shows comes back as output, and what the
// test sends is typed (echoed, except when only input is on it).
enum class terminal {
    none,
    all,         // input, output and error: the child runs as at a terminal
    output_only, // output; input and error as the options say
    input_only,  // input, without echo; output and error as the options say
};

struct options {
    stream input = stream::pipe;
    stream output = stream::pipe;
    bool ignore_sigpipe = false;
    session::terminal terminal = terminal::none;
    const char* input_file = nullptr;  // read from, for stream::file
    const char* output_file = nullptr; // created or emptied and written, for stream::file
    // The child's ends of its input and output pipes in non-blocking mode.
    bool nonblocking_input = false;
    bool nonblocking_output = false;
    // When not 0, the largest file the child may write (RLIMIT_FSIZE), with
    // SIGXFSZ ignored: a write past it fails with EFBIG.
    unsigned long output_limit = 0;
    // A shared library preloaded into what the child executes (LD_PRELOAD).
    const char* preload = nullptr;
    // Standard error on the same descriptor as standard output (2>&1): what
    // it writes comes back as output.
    bool error_to_output = false;
};

// Whether the program under test is run by an emulator, and which kind of
// program it is: a Windows program (under wine) or WebAssembly for WASI
// (under Node).
bool emulated_program();
bool windows_program();
bool wasi_program();

struct outcome {
    std::string out;
    std::string err;
    int exit_status = -1; // when it exited
    int signal = 0;       // when a signal ended it
    bool timed_out = false;
};

class child {
public:
    explicit child(const options& how = {});
    ~child();
    child(const child&) = delete;
    child& operator=(const child&) = delete;

    // Writes `bytes` to the child's input, collecting output meanwhile.
    // False if the deadline passed first or the input was closed.
    bool send(std::string_view bytes, duration timeout = 10s);
    // Collects output until `done()` holds. False if the deadline passed or
    // output ended first.
    bool await(const std::function<bool()>& done, duration timeout = 10s);
    // Collects output until what was collected ends with `text`.
    bool await_output(std::string_view text, duration timeout = 10s);
    // Collects output until the child has read everything sent to it.
    bool await_input_taken(duration timeout = 10s);
    // Closes the child's input (unless told to keep it open), collects the
    // rest of its output and waits for it to end; kills it if the deadline
    // passes first.
    enum class input_at_end { close, keep_open };
    outcome finish(duration timeout = 10s, input_at_end input = input_at_end::close);

    // Peak resident memory of the running child, in KiB (VmHWM), or 0 where
    // the system does not tell.
    std::size_t peak_memory_kib() const;

    std::string out; // standard output so far, unless on_output takes it
    std::string err;
    // When set, takes each piece of standard output instead of `out`.
    std::function<void(std::string_view)> on_output;

private:
    bool pump(std::string_view* pending, const std::function<bool()>& done, duration timeout);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
};

// Runs the program on `input` to the end.
outcome run(std::string_view input, const options& how = {}, duration timeout = 10s);

} // namespace session
