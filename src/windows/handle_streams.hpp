// Byte sources and sinks over Win32 handles: the Windows binding's building
// blocks, kept apart from the contract so that tests can drive them on
// handles of their own.
//
// They use ReadFile and WriteFile, not the C runtime, whose text mode would
// turn LF into CR LF and stop reading at a Ctrl-Z byte: the bytes go through
// as they are, as on any other system.
#pragma once

#include "console.hpp"
#include "console_rules.hpp"

#include <cstddef>

#include <windows.h>

namespace platform {

enum class standard_stream { input, output, error };

// A handle and what it is: one of the process's standard handles, looked up
// at first use, or a handle of the caller's.
class handle_ref {
public:
    // What a handle is, as far as waiting for input goes.
    enum class kind { unknown, disk, pipe, console, other };

    constexpr explicit handle_ref(standard_stream which) : which_(which) {}
    constexpr explicit handle_ref(HANDLE handle) : handle_(handle), looked_up_(true) {}

    // The handle (null or invalid when the process has none).
    HANDLE get();
    // What the handle is; looked up once.
    kind type();

private:
    standard_stream which_ = standard_stream::input;
    HANDLE handle_ = nullptr;
    bool looked_up_ = false;
    kind kind_ = kind::unknown;
};

// What a read of a console came to.
enum class console_read { bytes, end_of_input, interrupted, failed };

// Decides what a console read means, from what ReadFile gave: `succeeded`,
// `count` bytes, and `error`, the last error when it failed. A read that
// Ctrl-C or Ctrl-Break interrupts returns success with no bytes (or fails
// with ERROR_OPERATION_ABORTED), and so does the end of input: only
// `ctrl_c_seen()` tells them apart, and it is asked only then.
console_read classify_console_read(bool succeeded, DWORD count, DWORD error, bool (*ctrl_c_seen)());

// A byte source that reads a handle. The writer of a pipe having gone
// (ERROR_BROKEN_PIPE) is the end of input, and so, at a console, is a line
// whose first byte is Ctrl-Z. A console read that Ctrl-C interrupts ends
// the process as Windows ends it on Ctrl-C, with STATUS_CONTROL_C_EXIT.
// Errors are the system's error codes.
class handle_source final : public console::byte_source {
public:
    constexpr explicit handle_source(handle_ref handle) : handle_(handle) {}
    console::transfer read(char* buffer, std::size_t size) override;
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
class handle_sink final : public console::byte_sink {
public:
    constexpr explicit handle_sink(handle_ref handle) : handle_(handle) {}
    console::transfer write(const char* data, std::size_t size) override;

private:
    handle_ref handle_;
};

} // namespace platform
