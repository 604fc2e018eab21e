// The process's standard streams as the system provides them: the one
// interface between the portable program and the platform beneath it.
//
// Each platform implements it in a directory of its own, which the build
// chooses: src/unix (POSIX file descriptors, also for WebAssembly under
// WASI) and src/windows (Win32 handles). Nothing here needs a system header.
#pragma once

#include "console.hpp"

#include <cstddef>
#include <string_view>

namespace platform {

// Reads up to `size` (> 0) bytes of standard input into `buffer`: how many,
// 0 at end of input, or a failure with the system's error code. A read that
// a signal interrupts is retried, and one that would fail only because the
// stream is in non-blocking mode waits for input instead.
console::transfer read_input(char* buffer, std::size_t size);

// Whether a read of standard input would return at once, with bytes or with
// the end of input. When the system cannot tell, false: the caller then
// makes sure that its prompt is out before the read.
bool input_ready();

// Writes up to `size` (> 0) bytes to standard output or standard error: at
// least one and how many, or a failure with the system's error code and no
// bytes. Interrupted and non-blocking writes are retried and waited on as
// reads are. A reader that has gone is a failed write where the system
// does not end the process for it.
console::transfer write_output(const char* data, std::size_t size);
console::transfer write_error(const char* data, std::size_t size);

// Closes standard output once everything has been written, so that a failure
// the system reports only at close (a quota or a full disk on a network file
// system) is not lost. Returns 0, or the system's error code.
int close_output();

// Whether, once input has ended, the line of the last prompt is still open
// on the screen, so that a line end is needed before the program ends.
bool input_end_leaves_line_open();

// The system's text for its error code `code`, on one line without a line
// end, put in `buffer` of `size` bytes where the system needs room for it.
std::string_view describe_error(int code, char* buffer, std::size_t size);

} // namespace platform
