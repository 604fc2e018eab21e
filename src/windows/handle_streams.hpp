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
    // A handle the caller says what it is, which is then not asked.
    constexpr handle_ref(HANDLE handle, kind what) : handle_(handle), looked_up_(true), kind_(what)
    {}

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

// Ctrl-C and Ctrl-Break as a console's control handler notes them: on an
// event that the handler sets, from a thread of its own that the system may
// start only after the read that Ctrl-C interrupted has returned.
class ctrl_c_note {
public:
    constexpr explicit ctrl_c_note(HANDLE event) : event_(event) {}

    // Whether the event is set, or gets set within a moment (100 ms, as
    // Python's console reader waits for its handler). False without an
    // event, or if the wait fails.
    bool seen() const;

private:
    HANDLE event_;
};

// The calls a byte source or sink makes on its handle: the system's, or a
// stand-in's in tests, for a console whose Ctrl-C a test cannot press and a
// device that takes fewer bytes than it is given.
class handle_calls {
public:
    // ReadFile and WriteFile, synchronous: ERROR_SUCCESS with the bytes
    // moved in `count`, or the error code of the failure.
    virtual DWORD read(HANDLE handle, char* buffer, DWORD size, DWORD& count) = 0;
    virtual DWORD write(HANDLE handle, const char* data, DWORD size, DWORD& count) = 0;
    // Starts noting Ctrl-C at the console; called before each console read.
    virtual void watch_ctrl_c() = 0;
    // Whether Ctrl-C interrupted the console read that just returned.
    virtual bool ctrl_c_seen() = 0;
    // Ends the process as Windows ends it on Ctrl-C. Returns only in a
    // stand-in.
    virtual void end_for_ctrl_c() = 0;

protected:
    constexpr handle_calls() = default;
    constexpr handle_calls(const handle_calls&) = default;
    constexpr handle_calls& operator=(const handle_calls&) = default;
    ~handle_calls() = default;
};

// The system's calls, with a control handler that notes Ctrl-C from the
// first console read on.
class system_handle_calls final : public handle_calls {
public:
    DWORD read(HANDLE handle, char* buffer, DWORD size, DWORD& count) override;
    DWORD write(HANDLE handle, const char* data, DWORD size, DWORD& count) override;
    void watch_ctrl_c() override;
    bool ctrl_c_seen() override;
    void end_for_ctrl_c() override;
};

extern system_handle_calls system_calls;

// What a read of a console came to.
enum class console_read { bytes, end_of_input, interrupted, failed };

// Decides what a console read means, from what ReadFile gave: `error`
// (ERROR_SUCCESS or the failure's code) and `count` bytes. A read that
// Ctrl-C or Ctrl-Break interrupts returns success with no bytes (or fails
// with ERROR_OPERATION_ABORTED), and so does the end of input: only
// `calls.ctrl_c_seen()` tells them apart, and it is asked only then.
console_read classify_console_read(DWORD error, DWORD count, handle_calls& calls);

// A byte source that reads a handle. The writer of a pipe having gone
// (ERROR_BROKEN_PIPE) is the end of input, and so, at a console, is a line
// whose first byte is Ctrl-Z. A console read that Ctrl-C interrupts ends
// the process as Windows ends it on Ctrl-C, with STATUS_CONTROL_C_EXIT (or,
// where `calls` stands in for that, fails with ERROR_OPERATION_ABORTED).
// Errors are the system's error codes.
class handle_source final : public console::byte_source {
public:
    constexpr explicit handle_source(handle_ref handle, handle_calls& calls = system_calls)
        : handle_(handle), calls_(&calls)
    {}
    console::transfer read(char* buffer, std::size_t size) override;
    // True for a disk file, and for a pipe that PeekNamedPipe finds bytes
    // in. Anything else might wait: a console, a pipe that is empty or that
    // cannot be peeked into, any other device.
    bool ready() override;

private:
    handle_ref handle_;
    handle_calls* calls_;
    ctrl_z_filter typed_end_;
};

// A byte sink that writes a handle. There is no SIGPIPE: a reader that has
// gone is a failed write like any other. Errors are the system's error codes.
class handle_sink final : public console::byte_sink {
public:
    constexpr explicit handle_sink(handle_ref handle, handle_calls& calls = system_calls)
        : handle_(handle), calls_(&calls)
    {}
    console::transfer write(const char* data, std::size_t size) override;

private:
    handle_ref handle_;
    handle_calls* calls_;
};

} // namespace platform
