// Byte sources and sinks over Win32 handles: the Windows binding's building
// blocks, kept apart from the contract so that tests can drive them on
// handles of their own.
//
// They use ReadFile and WriteFile, not the C runtime, whose text mode would
// turn LF into CR LF and stop reading at a Ctrl-Z byte: the bytes go through
// as they are, as on any other system.
//
// Every call they make on the system goes through one of two seams, each
// with the system's implementation and the tests' stand-ins: handle_calls
// for handles, interrupt_calls for Ctrl-C.
#pragma once

#include "console.hpp"
#include "console_rules.hpp"

#include <cstddef>

#include <windows.h>

namespace platform {

enum class standard_stream { input, output, error };

// The calls on handles: the system's, or a stand-in's in tests, for a
// console, a pipe that cannot be peeked into and a device that takes fewer
// bytes than it is given.
class handle_calls {
public:
    // ReadFile and WriteFile, synchronous: ERROR_SUCCESS with the bytes
    // moved in `count`, or the error code of the failure.
    virtual DWORD read(HANDLE handle, char* buffer, DWORD size, DWORD& count) = 0;
    virtual DWORD write(HANDLE handle, const char* data, DWORD size, DWORD& count) = 0;
    // Whether the handle is a console's (GetConsoleMode succeeds on it).
    virtual bool is_console(HANDLE handle) = 0;
    // GetFileType: FILE_TYPE_DISK, FILE_TYPE_PIPE, FILE_TYPE_CHAR, ...
    virtual DWORD file_type(HANDLE handle) = 0;
    // PeekNamedPipe: whether the pipe could be peeked into, with the bytes
    // waiting in it in `count`.
    virtual bool bytes_waiting(HANDLE handle, DWORD& count) = 0;
    // GetStdHandle: the process's standard handle (null or invalid if none).
    virtual HANDLE standard_handle(standard_stream which) = 0;

protected:
    constexpr handle_calls() = default;
    constexpr handle_calls(const handle_calls&) = default;
    constexpr handle_calls& operator=(const handle_calls&) = default;
    ~handle_calls() = default;
};

// The system's calls on handles.
class system_handle_calls final : public handle_calls {
public:
    DWORD read(HANDLE handle, char* buffer, DWORD size, DWORD& count) override;
    DWORD write(HANDLE handle, const char* data, DWORD size, DWORD& count) override;
    bool is_console(HANDLE handle) override;
    DWORD file_type(HANDLE handle) override;
    bool bytes_waiting(HANDLE handle, DWORD& count) override;
    HANDLE standard_handle(standard_stream which) override;
};

extern system_handle_calls system_handles;

// The process-wide Ctrl-C policy at a console: the system's, or a
// stand-in's in tests, for Ctrl-C that a test cannot press.
class interrupt_calls {
public:
    // Starts noting Ctrl-C at the console; called before each console read.
    virtual void watch_ctrl_c() = 0;
    // Whether Ctrl-C interrupted the console read that just returned.
    virtual bool ctrl_c_seen() = 0;
    // Ends the process as Windows ends it on Ctrl-C. Returns only in a
    // stand-in.
    virtual void end_for_ctrl_c() = 0;

protected:
    constexpr interrupt_calls() = default;
    constexpr interrupt_calls(const interrupt_calls&) = default;
    constexpr interrupt_calls& operator=(const interrupt_calls&) = default;
    ~interrupt_calls() = default;
};

// The system's policy: a control handler that notes Ctrl-C from the first
// console read on, and the process ended with STATUS_CONTROL_C_EXIT.
class system_interrupt_calls final : public interrupt_calls {
public:
    void watch_ctrl_c() override;
    bool ctrl_c_seen() override;
    void end_for_ctrl_c() override;
};

extern system_interrupt_calls system_interrupt;

// Ctrl-C and Ctrl-Break as a console's control handler notes them: on an
// event that the handler sets, from a thread of its own that the system may
// start only after the read that Ctrl-C interrupted has returned.
class ctrl_c_note {
public:
    // How long the system's note waits for the handler: as long as
    // Python's console reader waits for its own.
    static constexpr DWORD grace_ms = 100;

    constexpr explicit ctrl_c_note(HANDLE event, DWORD grace = grace_ms)
        : event_(event), grace_(grace)
    {}

    // Whether the event is set, or gets set within the grace, in
    // milliseconds. False without an event, or if the wait fails.
    bool seen() const;

private:
    HANDLE event_;
    DWORD grace_;
};

// A handle and what it is: one of the process's standard handles, looked up
// at first use, or a handle of the caller's. Both are asked of `calls`.
class handle_ref {
public:
    // What a handle is, as far as waiting for input goes.
    enum class kind { unknown, disk, pipe, console, other };

    constexpr explicit handle_ref(standard_stream which) : which_(which) {}
    constexpr explicit handle_ref(HANDLE handle) : handle_(handle), looked_up_(true) {}

    // The handle (null or invalid when the process has none); looked up once.
    HANDLE get(handle_calls& calls);
    // What the handle is, a console before any file type; looked up once.
    kind type(handle_calls& calls);

private:
    standard_stream which_ = standard_stream::input;
    HANDLE handle_ = nullptr;
    bool looked_up_ = false;
    kind kind_ = kind::unknown;
};

// What a read of a console came to.
enum class console_read { bytes, end_of_input, interrupted, failed };

// Decides what a console read means, from what ReadFile gave: `error`
// (ERROR_SUCCESS or the failure's code) and `count` bytes. A read that
// Ctrl-C or Ctrl-Break interrupts returns success with no bytes (or fails
// with ERROR_OPERATION_ABORTED), and so does the end of input: only
// `interrupt.ctrl_c_seen()` tells them apart, and it is asked only then.
console_read classify_console_read(DWORD error, DWORD count, interrupt_calls& interrupt);

// A byte source that reads a handle. The writer of a pipe having gone
// (ERROR_BROKEN_PIPE) is the end of input, and so, at a console, is a line
// whose first byte is Ctrl-Z. A console read that Ctrl-C interrupts ends
// the process as Windows ends it on Ctrl-C, with STATUS_CONTROL_C_EXIT (or,
// where `interrupt` stands in for that, fails with ERROR_OPERATION_ABORTED).
// Errors are the system's error codes.
class handle_source final : public console::byte_source {
public:
    constexpr explicit handle_source(handle_ref handle, handle_calls& calls = system_handles,
                                     interrupt_calls& interrupt = system_interrupt)
        : handle_(handle), calls_(&calls), interrupt_(&interrupt)
    {}
    console::transfer read(char* buffer, std::size_t size) override;
    // True for a disk file, and for a pipe that PeekNamedPipe finds bytes
    // in. Anything else might wait: a console, a pipe that is empty or that
    // cannot be peeked into, any other device.
    bool ready() override;

private:
    handle_ref handle_;
    handle_calls* calls_;
    interrupt_calls* interrupt_;
    ctrl_z_filter typed_end_;
};

// A byte sink that writes a handle. There is no SIGPIPE: a reader that has
// gone is a failed write like any other. Errors are the system's error codes.
class handle_sink final : public console::byte_sink {
public:
    constexpr explicit handle_sink(handle_ref handle, handle_calls& calls = system_handles)
        : handle_(handle), calls_(&calls)
    {}
    console::transfer write(const char* data, std::size_t size) override;

private:
    handle_ref handle_;
    handle_calls* calls_;
};

} // namespace platform
