// Rules of the Windows console and of Windows' message texts that need no
// Windows header, kept apart so that the tests of every build can check them
// on bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// End of input as it is typed at a Windows console: a line whose first byte
// is Ctrl-Z (0x1A). Fed with what each console read returned, in order.
class ctrl_z_filter {
public:
    // How many of the `size` bytes at `data` come before the end of input:
    // all of them when no line in them starts with Ctrl-Z. Once the end has
    // been found, every later call returns 0.
    std::size_t take(const char* data, std::size_t size);

    // Whether a line starting with Ctrl-Z has been seen.
    bool ended() const { return ended_; }

private:
    bool at_line_start_ = true;
    bool ended_ = false;
};

// `text` without the line ends and blanks that a system message ends with.
std::string_view without_line_end(std::string_view text);

} // namespace platform
