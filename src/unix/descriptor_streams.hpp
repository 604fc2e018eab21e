// Byte sources and sinks over POSIX file descriptors: the Unix binding's
// building blocks, kept apart from the contract so that tests can drive them
// on descriptors of their own.
#pragma once

#include "console.hpp"

#include <cstddef>

namespace platform {

// A byte source that reads a file descriptor. An interrupted read is
// retried; on a descriptor in non-blocking mode, a read that would block
// waits for input instead of failing. Errors are errno values.
class descriptor_source final : public console::byte_source {
public:
    constexpr explicit descriptor_source(int fd) : fd_(fd) {}
    console::transfer read(char* buffer, std::size_t size) override;
    // True only when poll() finds input or a hang-up. Any other answer
    // counts as waiting, such as POLLNVAL for a terminal on macOS, whose
    // poll() does not take devices, or a failed poll().
    bool ready() override;

private:
    int fd_;
};

// A byte sink that writes a file descriptor. An interrupted write is
// retried; on a descriptor in non-blocking mode, a write that would block
// waits for room instead of failing. Errors are errno values.
class descriptor_sink final : public console::byte_sink {
public:
    constexpr explicit descriptor_sink(int fd) : fd_(fd) {}
    console::transfer write(const char* data, std::size_t size) override;

private:
    int fd_;
};

} // namespace platform
