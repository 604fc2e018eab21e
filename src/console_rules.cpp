/*
 * Finds where typed input ends and where a text's trailing white space begins, without copying or
 * changing the bytes.
 */
#include "console_rules.hpp"

namespace platform {

namespace {

constexpr char ctrl_z = '\x1a';

} // namespace

std::size_t ctrl_z_filter::take(const char* data, std::size_t size)
{
    if (ended_)
        return 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (at_line_start_ && data[i] == ctrl_z) {
            ended_ = true;
            return i;
        }
        // Outlives the call, so a Ctrl-Z that opens the next chunk counts only after a line feed.
        at_line_start_ = data[i] == '\n';
    }
    return size;
}

std::string_view without_line_end(std::string_view text)
{
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    // Empty or all-blank text gives npos, hence an empty view.
    return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

} // namespace platform
