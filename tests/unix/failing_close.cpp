// Preloaded into the program by a test: closing standard output releases the
// descriptor but fails with RADDOPPIO_CLOSE_ERROR: EDQUOT, as on a network
// file system that reports at close that the data written could not be
// stored, or EINTR, as when a signal interrupts the close.

#include <cerrno>

#include <dlfcn.h>
#include <unistd.h>

extern "C" int close(int fd)
{
    using close_function = int (*)(int);
    static const auto next_close = reinterpret_cast<close_function>(dlsym(RTLD_NEXT, "close"));
    const int result = next_close(fd);
    if (fd != STDOUT_FILENO || result != 0)
        return result;
    errno = RADDOPPIO_CLOSE_ERROR;
    return -1;
}
