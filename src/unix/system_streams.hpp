// The standard streams of a Unix process: byte sources and sinks over file
// descriptors, and the system's texts for its error codes.
#pragma once

#include "console.hpp"

#include <cstddef>
#include <string_view>

namespace console {

// A byte source that reads a file descriptor. An interrupted read is
// retried; on a descriptor in non-blocking mode, a read that would block
// waits for input instead of failing. Errors are errno values.
class descriptor_source final : public byte_source {
public:
    constexpr explicit descriptor_source(int fd) : fd_(fd) {}
    transfer read(char* buffer, std::size_t size) override;
    // True only when poll() finds input or a hang-up. Any other answer
    // counts as waiting, such as POLLNVAL for a terminal on macOS, whose
    // poll() does not take devices.
    bool ready() override;

private:
    int fd_;
};

// A byte sink that writes a file descriptor. An interrupted write is
// retried; on a descriptor in non-blocking mode, a write that would block
// waits for room instead of failing. Errors are errno values.
class descriptor_sink final : public byte_sink {
public:
    constexpr explicit descriptor_sink(int fd) : fd_(fd) {}
    transfer write(const char* data, std::size_t size) override;

private:
    int fd_;
};

// The process's standard input, output and error: descriptors 0, 1 and 2.
inline constinit descriptor_source standard_input{0};
inline constinit descriptor_sink standard_output{1};
inline constinit descriptor_sink standard_error{2};

// Whether, once input has ended, the last prompt's line is still open on a
// terminal: standard output is a terminal. (Ending input there, with
// Ctrl-D, prints nothing.)
bool input_end_leaves_line_open();

// The system's text for the error code `code` (an errno value), without a
// line end. `buffer` is room the text may be put in.
std::string_view describe_error(int code, char* buffer, std::size_t size);

} // namespace console
