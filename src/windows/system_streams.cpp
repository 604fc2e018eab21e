#include "system_streams.hpp"

#include "console_rules.hpp"
#include "handle_streams.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <iterator>
#include <system_error>

#include <windows.h>

namespace platform {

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

// The code of the failure just seen, or `fallback` if the system gave none.
DWORD last_error(DWORD fallback)
{
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

// ReadFile and WriteFile take a 32-bit count.
DWORD clamp(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD)); }

// Set by the console's control handler when Ctrl-C or Ctrl-Break is pressed.
HANDLE ctrl_c_event = nullptr;

BOOL WINAPI note_ctrl_c(DWORD type)
{
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT)
        SetEvent(ctrl_c_event);
    return FALSE; // Windows' own handling follows: it ends the process
}

} // namespace

constinit system_handle_calls system_handles;
constinit system_interrupt_calls system_interrupt;

DWORD system_handle_calls::read(HANDLE handle, char* buffer, DWORD size, DWORD& count)
{
    count = 0;
    if (ReadFile(handle, buffer, size, &count, nullptr) != 0)
        return ERROR_SUCCESS;
    return last_error(ERROR_READ_FAULT);
}

DWORD system_handle_calls::write(HANDLE handle, const char* data, DWORD size, DWORD& count)
{
    count = 0;
    if (WriteFile(handle, data, size, &count, nullptr) != 0)
        return ERROR_SUCCESS;
    return last_error(ERROR_WRITE_FAULT);
}

bool system_handle_calls::is_console(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

DWORD system_handle_calls::file_type(HANDLE handle) { return GetFileType(handle); }

bool system_handle_calls::bytes_waiting(HANDLE handle, DWORD& count)
{
    count = 0;
    return PeekNamedPipe(handle, nullptr, 0, nullptr, &count, nullptr) != 0;
}

HANDLE system_handle_calls::standard_handle(standard_stream which)
{
    return GetStdHandle(standard_handle_id(which));
}

// Without an event nothing is noted, and an interrupted read counts as the
// end of input.
void system_interrupt_calls::watch_ctrl_c()
{
    if (ctrl_c_event != nullptr)
        return;
    ctrl_c_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ctrl_c_event != nullptr)
        SetConsoleCtrlHandler(note_ctrl_c, TRUE);
}

bool system_interrupt_calls::ctrl_c_seen() { return ctrl_c_note{ctrl_c_event}.seen(); }

void system_interrupt_calls::end_for_ctrl_c() { ExitProcess(STATUS_CONTROL_C_EXIT); }

bool ctrl_c_note::seen() const
{
    return event_ != nullptr && WaitForSingleObject(event_, grace_) == WAIT_OBJECT_0;
}

HANDLE handle_ref::get(handle_calls& calls)
{
    if (!looked_up_) {
        handle_ = calls.standard_handle(which_);
        looked_up_ = true;
    }
    return handle_;
}

handle_ref::kind handle_ref::type(handle_calls& calls)
{
    if (kind_ != kind::unknown)
        return kind_;
    HANDLE handle = get(calls);
    if (calls.is_console(handle))
        return kind_ = kind::console;
    switch (calls.file_type(handle)) {
    case FILE_TYPE_DISK:
        return kind_ = kind::disk;
    case FILE_TYPE_PIPE:
        return kind_ = kind::pipe;
    default:
        return kind_ = kind::other;
    }
}

console_read classify_console_read(DWORD error, DWORD count, interrupt_calls& interrupt)
{
    if (error == ERROR_SUCCESS && count > 0)
        return console_read::bytes;
    const bool maybe_interrupted = error == ERROR_SUCCESS || error == ERROR_OPERATION_ABORTED;
    if (maybe_interrupted && interrupt.ctrl_c_seen())
        return console_read::interrupted;
    return error == ERROR_SUCCESS ? console_read::end_of_input : console_read::failed;
}

console::transfer handle_source::read(char* buffer, std::size_t size)
{
    if (typed_end_.ended())
        return {0, 0};
    const bool console = handle_.type(*calls_) == handle_ref::kind::console;
    if (console)
        interrupt_->watch_ctrl_c();
    DWORD count = 0;
    const DWORD error = calls_->read(handle_.get(*calls_), buffer, clamp(size), count);
    if (error == ERROR_BROKEN_PIPE) // the writer has gone
        return {0, 0};
    if (!console)
        return {error == ERROR_SUCCESS ? count : 0, static_cast<int>(error)};
    switch (classify_console_read(error, count, *interrupt_)) {
    case console_read::bytes:
        return {typed_end_.take(buffer, count), 0};
    case console_read::end_of_input:
        return {0, 0};
    case console_read::interrupted:
        interrupt_->end_for_ctrl_c();
        return {0, ERROR_OPERATION_ABORTED};
    case console_read::failed:
        break;
    }
    return {0, static_cast<int>(error)};
}

bool handle_source::ready()
{
    switch (handle_.type(*calls_)) {
    case handle_ref::kind::disk:
        return true;
    case handle_ref::kind::pipe: {
        DWORD waiting = 0;
        return calls_->bytes_waiting(handle_.get(*calls_), waiting) && waiting > 0;
    }
    default:
        return false;
    }
}

console::transfer handle_sink::write(const char* data, std::size_t size)
{
    DWORD count = 0;
    const DWORD error = calls_->write(handle_.get(*calls_), data, clamp(size), count);
    if (error != ERROR_SUCCESS)
        return {0, static_cast<int>(error)};
    if (count == 0) // nothing taken and no reason given
        return {0, ERROR_WRITE_FAULT};
    return {count, 0};
}

namespace {

constinit handle_source standard_input{handle_ref{standard_stream::input}};
constinit handle_sink standard_output{handle_ref{standard_stream::output}};
constinit handle_sink standard_error{handle_ref{standard_stream::error}};

// Whether the process's standard handle `which` is a console's, asked afresh.
bool standard_is_console(standard_stream which)
{
    return system_handles.is_console(system_handles.standard_handle(which));
}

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

// WriteFile hands the bytes of a pipe or a file to the system before it
// returns, and reports there any failure to take them: closing the handle
// has nothing left to report, so there is nothing to check.
int close_output() { return 0; }

// Output on a console, and input not from the console: there, ending input
// takes a line of its own (Ctrl-Z, Enter), which has already ended the line.
bool input_end_leaves_line_open()
{
    return standard_is_console(standard_stream::output) &&
           !standard_is_console(standard_stream::input);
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
        standard_is_console(standard_stream::error) ? GetConsoleOutputCP() : GetACP();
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

} // namespace platform
