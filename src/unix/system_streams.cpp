#include "system_streams.hpp"

#include "descriptor_streams.hpp"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

namespace platform {

namespace {

enum class direction { in, out };

// One wait until `fd` is ready in `way`; the result of select() or poll().
// select() serves the descriptors it can take, because the poll() of macOS
// does not take terminals.
int wait_once(int fd, direction way)
{
    if (fd >= FD_SETSIZE) {
        const short events = way == direction::in ? POLLIN : POLLOUT;
        pollfd request{fd, events, 0};
        return ::poll(&request, 1, -1);
    }
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    if (way == direction::in)
        return ::select(fd + 1, &set, nullptr, nullptr, nullptr);
    return ::select(fd + 1, nullptr, &set, nullptr, nullptr);
}

// Waits, without a time limit, until `fd` is ready to be read or written, or
// has failed. Returns 0, or the errno of a failed wait.
int wait_for(int fd, direction way)
{
    while (wait_once(fd, way) < 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

} // namespace

console::transfer descriptor_source::read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0)
            return {static_cast<std::size_t>(n), 0};
        const int error = errno;
        if (error == EINTR)
            continue;
        if (!would_block(error))
            return {0, error};
        if (const int failed = wait_for(fd_, direction::in); failed != 0)
            return {0, failed};
    }
}

bool descriptor_source::ready()
{
    pollfd request{fd_, POLLIN, 0};
    for (;;) {
        if (::poll(&request, 1, 0) >= 0)
            return (request.revents & (POLLIN | POLLHUP)) != 0;
        if (errno != EINTR)
            return false;
    }
}

console::transfer descriptor_sink::write(const char* data, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::write(fd_, data, size);
        if (n > 0)
            return {static_cast<std::size_t>(n), 0};
        if (n == 0) // nothing taken and no reason given: count it as a full device
            return {0, ENOSPC};
        const int error = errno;
        if (error == EINTR)
            continue;
        if (!would_block(error))
            return {0, error};
        if (const int failed = wait_for(fd_, direction::out); failed != 0)
            return {0, failed};
    }
}

namespace {

constinit descriptor_source standard_input{STDIN_FILENO};
constinit descriptor_sink standard_output{STDOUT_FILENO};
constinit descriptor_sink standard_error{STDERR_FILENO};

} // namespace

console::transfer read_input(char* buffer, std::size_t size)
{
    return standard_input.read(buffer, size);
}

bool input_ready() { return standard_input.ready(); }

console::transfer write_output(const char* data, std::size_t size)
{
    return standard_output.write(data, size);
}

console::transfer write_error(const char* data, std::size_t size)
{
    return standard_error.write(data, size);
}

int close_output()
{
    if (::close(STDOUT_FILENO) == 0)
        return 0;
    // Interrupted, the descriptor is closed all the same on Linux and most
    // other systems; closing it again could close one opened meanwhile.
    return errno == EINTR ? 0 : errno;
}

// Ending input at a terminal (Ctrl-D) prints nothing, so the line of the
// prompt is still open whenever standard output is a terminal.
bool input_end_leaves_line_open() { return ::isatty(STDOUT_FILENO) == 1; }

std::string_view describe_error(int code, char* /*buffer*/, std::size_t /*size*/)
{
    return std::strerror(code);
}

} // namespace platform
