// The standard streams of a Windows process: byte sources and sinks over the
// standard handles, and the system's texts for its error codes.
//
// They use ReadFile and WriteFile, not the C runtime, whose text mode would
// turn LF into CR LF and stop reading at a Ctrl-Z byte: the bytes go through
// as they are, as on any other system.
#pragma once

#include "console.hpp"
#include "console_rules.hpp"

#include <cstddef>
#include <string_view>

namespace console {

enum class standard_stream { input, output, error };

// A handle and what it is: one of the process's standard handles, looked up
// at first use, or a handle of the caller's.
class handle_ref {
public:
    // What a handle is, as far as waiting for input goes.
    enum class kind { unknown, disk, pipe, console, other };

    constexpr explicit handle_ref(standard_stream which) : which_(which) {}
    constexpr explicit handle_ref(void* handle) : handle_(handle), looked_up_(true) {}

    // The handle (null or invalid when the process has none).
    void* get();
    // What the handle is; looked up once.
    kind type();

private:
    standard_stream which_ = standard_stream::input;
    void* handle_ = nullptr;
    bool looked_up_ = false;
    kind kind_ = kind::unknown;
};

// A byte source that reads a handle. The writer of a pipe having gone
// (ERROR_BROKEN_PIPE) is the end of input, and so, at a console, is a line
// whose first byte is Ctrl-Z. Errors are the system's error codes.
class handle_source final : public byte_source {
public:
    constexpr explicit handle_source(handle_ref handle) : handle_(handle) {}
    transfer read(char* buffer, std::size_t size) override;
    // True for a disk file, and for a pipe that PeekNamedPipe finds bytes
    // in. Anything else might wait: a console, a pipe that is empty or that
    // cannot be peeked into, any other device.
    bool ready() override;

private:
    handle_ref handle_;
    ctrl_z_filter typed_end_;
};

// A byte sink that writes a handle. There is no SIGPIPE: a reader that has
// gone is a failed write like any other. Errors are the system's error codes.
class handle_sink final : public byte_sink {
public:
    constexpr explicit handle_sink(handle_ref handle) : handle_(handle) {}
    transfer write(const char* data, std::size_t size) override;

private:
    handle_ref handle_;
};

inline constinit handle_source standard_input{handle_ref{standard_stream::input}};
inline constinit handle_sink standard_output{handle_ref{standard_stream::output}};
inline constinit handle_sink standard_error{handle_ref{standard_stream::error}};

// Whether, once input has ended, the last prompt's line is still open on a
// console: standard output is a console, and input did not come from the
// console, where ending it takes a line of its own (Ctrl-Z, Enter).
bool input_end_leaves_line_open();

// The system's text for the error code `code`, in the code page standard
// error is read in, without a line end. Put in `buffer`, of `size` bytes.
std::string_view describe_error(int code, char* buffer, std::size_t size);

} // namespace console
