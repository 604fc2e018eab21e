#include "system_streams.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <iterator>
#include <system_error>

#include <windows.h>

namespace console {

namespace {

DWORD standard_handle_id(standard_stream which)
{
    switch (which) {
    case standard_stream::input:
        return STD_INPUT_HANDLE;
    case standard_stream::output:
        return STD_OUTPUT_HANDLE;
    case standard_stream::error:
        return STD_ERROR_HANDLE;
    }
    return STD_INPUT_HANDLE;
}

bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// The code of the failure just seen, or `fallback` if the system gave none.
int last_error(DWORD fallback)
{
    const DWORD error = GetLastError();
    return static_cast<int>(error != ERROR_SUCCESS ? error : fallback);
}

// ReadFile and WriteFile take a 32-bit count.
DWORD clamp(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD)); }

} // namespace

void* handle_ref::get()
{
    if (!looked_up_) {
        handle_ = GetStdHandle(standard_handle_id(which_));
        looked_up_ = true;
    }
    return handle_;
}

handle_ref::kind handle_ref::type()
{
    if (kind_ != kind::unknown)
        return kind_;
    HANDLE handle = get();
    if (is_console(handle))
        return kind_ = kind::console;
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
        return kind_ = kind::disk;
    case FILE_TYPE_PIPE:
        return kind_ = kind::pipe;
    default:
        return kind_ = kind::other;
    }
}

transfer handle_source::read(char* buffer, std::size_t size)
{
    if (typed_end_.ended())
        return {0, 0};
    DWORD count = 0;
    if (ReadFile(handle_.get(), buffer, clamp(size), &count, nullptr) == 0) {
        if (GetLastError() == ERROR_BROKEN_PIPE) // the writer has gone
            return {0, 0};
        return {0, last_error(ERROR_READ_FAULT)};
    }
    if (handle_.type() == handle_ref::kind::console)
        count = static_cast<DWORD>(typed_end_.take(buffer, count));
    return {count, 0};
}

bool handle_source::ready()
{
    switch (handle_.type()) {
    case handle_ref::kind::disk:
        return true;
    case handle_ref::kind::pipe: {
        DWORD available = 0;
        return PeekNamedPipe(handle_.get(), nullptr, 0, nullptr, &available, nullptr) != 0 &&
               available > 0;
    }
    default:
        return false;
    }
}

transfer handle_sink::write(const char* data, std::size_t size)
{
    DWORD count = 0;
    if (WriteFile(handle_.get(), data, clamp(size), &count, nullptr) == 0)
        return {0, last_error(ERROR_WRITE_FAULT)};
    if (count == 0) // nothing taken and no reason given
        return {0, ERROR_WRITE_FAULT};
    return {count, 0};
}

bool input_end_leaves_line_open()
{
    return is_console(GetStdHandle(STD_OUTPUT_HANDLE)) &&
           !is_console(GetStdHandle(STD_INPUT_HANDLE));
}

std::string_view describe_error(int code, char* buffer, std::size_t size)
{
    // Wide text converted for where it is going: a console shows its output
    // code page, while files and pipes get the system's ANSI code page, as
    // the message functions of the runtime give them.
    wchar_t wide[512];
    const DWORD flags =
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    const DWORD length = FormatMessageW(flags, nullptr, static_cast<DWORD>(code), 0, wide,
                                        static_cast<DWORD>(std::size(wide)), nullptr);
    const UINT code_page =
        is_console(GetStdHandle(STD_ERROR_HANDLE)) ? GetConsoleOutputCP() : GetACP();
    const int bytes =
        length == 0 ? 0
                    : WideCharToMultiByte(code_page, 0, wide, static_cast<int>(length), buffer,
                                          static_cast<int>(std::min<std::size_t>(size, INT_MAX)),
                                          nullptr, nullptr);
    const std::string_view text = without_line_end({buffer, static_cast<std::size_t>(bytes)});
    if (!text.empty())
        return text;

    // No text known for the code: its number.
    constexpr std::string_view label = "error ";
    const std::size_t label_size = std::min(label.size(), size);
    std::copy_n(label.begin(), label_size, buffer);
    const auto end = std::to_chars(buffer + label_size, buffer + size, static_cast<DWORD>(code));
    return {buffer,
            end.ec == std::errc{} ? static_cast<std::size_t>(end.ptr - buffer) : label_size};
}

} // namespace console
