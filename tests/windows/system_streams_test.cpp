// The binding to Windows handles: pipes, files, their ends, and the system's
// texts for error codes.

#include "console.hpp"
#include "handle_streams.hpp"
#include "system_streams.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

// Names in the messages of failures, where GoogleTest would show bytes.
namespace platform {

static void PrintTo(standard_stream which, std::ostream* out)
{
    constexpr const char* names[] = {"input", "output", "error"};
    *out << names[static_cast<int>(which)];
}

static void PrintTo(handle_ref::kind what, std::ostream* out)
{
    constexpr const char* names[] = {"unknown", "disk", "pipe", "console", "other"};
    *out << names[static_cast<int>(what)];
}

} // namespace platform

namespace {

using console::scan;
using platform::handle_ref;

// An anonymous pipe, closed with the test.
class test_pipe {
public:
    test_pipe()
    {
        if (CreatePipe(&read_end, &write_end, nullptr, 0) == 0)
            ADD_FAILURE() << "CreatePipe failed: " << GetLastError();
    }
    ~test_pipe()
    {
        close_read_end();
        close_write_end();
    }
    test_pipe(const test_pipe&) = delete;
    test_pipe& operator=(const test_pipe&) = delete;

    void close_read_end() { close(read_end); }
    void close_write_end() { close(write_end); }

    void write(std::string_view bytes)
    {
        DWORD written = 0;
        ASSERT_NE(
            WriteFile(write_end, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr),
            0);
        ASSERT_EQ(written, bytes.size());
    }

    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;

private:
    static void close(HANDLE& handle)
    {
        if (handle != nullptr)
            CloseHandle(handle);
        handle = nullptr;
    }
};

TEST(handles, pipe_read_to_its_writers_end)
{
    test_pipe pipe;
    pipe.write("12\r\n\x1a\r\n34\r\n");
    pipe.close_write_end();
    platform::handle_source source{handle_ref{pipe.read_end}};
    char buffer[4];
    console::reader in{source, buffer, sizeof buffer, nullptr};
    int value = 0;
    EXPECT_EQ(in.read_int(value), scan::number);
    EXPECT_EQ(value, 12);
    // Ctrl-Z ends input only at a console; in a pipe it is a refused reply.
    EXPECT_EQ(in.read_int(value), scan::rejected);
    EXPECT_EQ(in.read_int(value), scan::number);
    EXPECT_EQ(value, 34);
    EXPECT_EQ(in.read_int(value), scan::end);
    EXPECT_EQ(in.error(), 0) << "a pipe whose writer has gone is not a failure";
}

TEST(handles, ready_pipe_with_bytes_file_always_device_never)
{
    test_pipe pipe;
    platform::handle_source from_pipe{handle_ref{pipe.read_end}};
    EXPECT_FALSE(from_pipe.ready()) << "an empty pipe";
    pipe.write("1");
    EXPECT_TRUE(from_pipe.ready()) << "a pipe with input";

    char directory[MAX_PATH];
    char name[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, directory), 0U);
    ASSERT_NE(GetTempFileNameA(directory, "rad", 0, name), 0U);
    HANDLE file = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    platform::handle_source from_file{handle_ref{file}};
    EXPECT_TRUE(from_file.ready()) << "an empty file, whose end a read finds at once";
    CloseHandle(file);

    HANDLE device = CreateFileA("NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    platform::handle_source from_device{handle_ref{device}};
    EXPECT_FALSE(from_device.ready()) << "a device, NUL";
    CloseHandle(device);
}

TEST(handles, write_to_a_widowed_pipe_fails)
{
    test_pipe pipe;
    pipe.close_read_end();
    platform::handle_sink sink{handle_ref{pipe.write_end}};
    char buffer[16];
    console::writer out{sink, buffer, sizeof buffer};
    out.put("Istruzione 1: 8\n");
    EXPECT_FALSE(out.flush());
    const int error = out.error();
    EXPECT_TRUE(error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) << error;
}

TEST(handles, missing_handle_fails_cleanly)
{
    platform::handle_source source{handle_ref{nullptr}};
    char byte;
    EXPECT_NE(source.read(&byte, 1).error, 0);
    EXPECT_FALSE(source.ready());
    platform::handle_sink sink{handle_ref{nullptr}};
    EXPECT_NE(sink.write("x", 1).error, 0);
}

TEST(error_texts, system_message_or_number)
{
    char buffer[512];
    const std::string_view disk_full =
        platform::describe_error(ERROR_DISK_FULL, buffer, sizeof buffer);
    EXPECT_FALSE(disk_full.empty());
    EXPECT_EQ(disk_full.find_first_of("\r\n"), std::string_view::npos) << disk_full;
    EXPECT_NE(disk_full.back(), ' ') << disk_full;
    EXPECT_NE(disk_full.find_first_not_of("0123456789 error"), std::string_view::npos)
        << "a number where the system has a text: " << disk_full;

    EXPECT_EQ(platform::describe_error(0x2fffffff, buffer, sizeof buffer), "error 805306367");
}

// The Ctrl-C policy, played by the test: Ctrl-C noted on the test's event,
// read by the system's note, and a process that is not ended for it. The
// handler runs late, as the system may run it, but at a moment the test
// sets rather than one a thread would choose: Ctrl-C pressed during a read
// sets the event only once the read has returned and the policy is asked
// whether Ctrl-C was seen. So no verdict depends on how threads are
// scheduled: asked then, the note finds the event set, or never set.
class stand_in_interrupt final : public platform::interrupt_calls {
public:
    stand_in_interrupt() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~stand_in_interrupt() { CloseHandle(event_); }
    stand_in_interrupt(const stand_in_interrupt&) = delete;
    stand_in_interrupt& operator=(const stand_in_interrupt&) = delete;

    // Ctrl-C pressed: its handler is to note it late.
    void press_ctrl_c() { pressed_ = true; }

    void watch_ctrl_c() override { watching = true; }
    bool ctrl_c_seen() override
    {
        ++ctrl_c_asked;
        if (pressed_)
            SetEvent(event_); // the handler, run after the read returned
        return platform::ctrl_c_note{event_}.seen();
    }
    void end_for_ctrl_c() override { ended_for_ctrl_c = true; }

    bool watching = false;
    int ctrl_c_asked = 0;
    bool ended_for_ctrl_c = false;

private:
    HANDLE event_;
    bool pressed_ = false;
};

// One device behind one handle, played by the test: what it is, what each
// read returns, the bytes a peek finds, and writes that take a few bytes at
// a time. It is every standard handle of the process. Calls on any other
// handle fail, as on an invalid handle.
class stand_in_device final : public platform::handle_calls {
public:
    // What each read returns, in turn: bytes, or nothing with an error code.
    struct reply {
        std::string bytes;
        DWORD error = ERROR_SUCCESS;
        bool ctrl_c = false; // pressed during the read, on `ctrl_c_key`
    };

    stand_in_device() = default;
    stand_in_device(const stand_in_device&) = delete;
    stand_in_device& operator=(const stand_in_device&) = delete;

    // The device's handle, which no other device has.
    HANDLE handle() { return this; }

    DWORD read(HANDLE handle, char* buffer, DWORD size, DWORD& count) override
    {
        count = 0;
        if (handle != this)
            return ERROR_INVALID_HANDLE;
        if (replies.empty())
            return ERROR_HANDLE_EOF;
        const reply next = replies.front();
        replies.erase(replies.begin());
        if (next.ctrl_c && ctrl_c_key != nullptr)
            ctrl_c_key->press_ctrl_c();
        count = static_cast<DWORD>(std::min<std::size_t>(next.bytes.size(), size));
        next.bytes.copy(buffer, count);
        return next.error;
    }
    DWORD write(HANDLE handle, const char* data, DWORD size, DWORD& count) override
    {
        count = 0;
        if (handle != this)
            return ERROR_INVALID_HANDLE;
        ++writes;
        count = std::min<DWORD>(size, most_per_write);
        written.append(data, count);
        return ERROR_SUCCESS;
    }
    bool is_console(HANDLE handle) override
    {
        ++console_asked;
        return handle == this && console;
    }
    DWORD file_type(HANDLE handle) override
    {
        ++type_asked;
        return handle == this ? type : FILE_TYPE_UNKNOWN;
    }
    // A peek that fails leaves a count that means nothing.
    bool bytes_waiting(HANDLE handle, DWORD& count) override
    {
        count = waiting;
        return handle == this && peekable;
    }
    HANDLE standard_handle(platform::standard_stream which) override
    {
        looked_up.push_back(which);
        return this;
    }

    // What the device is: a console, or not, and its file type either way,
    // as a console has one too.
    bool console = false;
    DWORD type = FILE_TYPE_CHAR;
    // What a peek finds, if it can peek.
    bool peekable = true;
    DWORD waiting = 0;
    std::vector<reply> replies;
    stand_in_interrupt* ctrl_c_key = nullptr;
    DWORD most_per_write = 3;

    std::string written;
    int writes = 0;
    int console_asked = 0;
    int type_asked = 0;
    std::vector<platform::standard_stream> looked_up;
};

// The control handler runs on a thread of its own, which may set its event
// only after the interrupted read has returned: the note waits for it, for
// as long as it is given. Given a minute, it sees a handler that runs 30 ms
// after it is asked on the busiest machine; a note that did not wait would
// not see it, unless this thread were held up 30 ms before it asked.
TEST(ctrl_c, noted_by_a_handler_that_runs_late)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(platform::ctrl_c_note{event}.seen()) << "never set";
    const platform::ctrl_c_note patient{event, 60'000};
    std::thread handler{[&] {
        Sleep(30);
        SetEvent(event);
    }};
    EXPECT_TRUE(patient.seen()) << "set 30 ms after it was asked";
    handler.join();
    CloseHandle(event);
    EXPECT_FALSE(platform::ctrl_c_note{nullptr}.seen()) << "no event";
}

// What a console read came to, on what ReadFile gave and on whether Ctrl-C
// was seen: a read that Ctrl-C interrupts looks like the end of input.
TEST(console_reads, ctrl_c_told_apart_from_end_of_input)
{
    using platform::console_read;
    const struct {
        DWORD error;
        DWORD count;
        bool ctrl_c;
        console_read result;
        bool asks; // whether Ctrl-C is looked for at all
    } cases[] = {
        {ERROR_SUCCESS, 5, false, console_read::bytes, false},
        {ERROR_SUCCESS, 5, true, console_read::bytes, false},
        {ERROR_SUCCESS, 0, false, console_read::end_of_input, true},
        {ERROR_SUCCESS, 0, true, console_read::interrupted, true},
        {ERROR_OPERATION_ABORTED, 0, true, console_read::interrupted, true},
        {ERROR_OPERATION_ABORTED, 0, false, console_read::failed, true},
        {ERROR_INVALID_HANDLE, 0, true, console_read::failed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "error " << c.error << ", " << c.count << " bytes, Ctrl-C " << c.ctrl_c);
        stand_in_interrupt interrupt;
        if (c.ctrl_c)
            interrupt.press_ctrl_c();
        EXPECT_EQ(platform::classify_console_read(c.error, c.count, interrupt), c.result);
        EXPECT_EQ(interrupt.ctrl_c_asked > 0, c.asks);
    }
}

// The read acts on what the console read came to: typed bytes up to a line
// that starts with Ctrl-Z, the end of input, or Ctrl-C, which ends the
// process (here the stand-in only notes it) and is never the end of input.
TEST(console_reads, ctrl_c_ends_the_process_and_never_the_input)
{
    using reply = stand_in_device::reply;
    const struct {
        const char* name;
        std::vector<reply> replies;
        std::string delivered;
        bool ends_for_ctrl_c;
        int error; // of the read that ends the input
    } cases[] = {
        {"typed, then the end", {{"12\r\n"}, {""}}, "12\r\n", false, 0},
        {"typed, then Ctrl-Z", {{"12\r\n\x1a\r\n"}}, "12\r\n", false, 0},
        {"Ctrl-C noted late",
         {{"12\r\n"}, {"", ERROR_SUCCESS, true}},
         "12\r\n",
         true,
         ERROR_OPERATION_ABORTED},
        {"Ctrl-C, the read aborted",
         {{"", ERROR_OPERATION_ABORTED, true}},
         "",
         true,
         ERROR_OPERATION_ABORTED},
        {"a failed read", {{"", ERROR_INVALID_HANDLE}}, "", false, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stand_in_interrupt interrupt;
        stand_in_device console;
        console.console = true;
        console.replies = c.replies;
        console.ctrl_c_key = &interrupt;
        platform::handle_source source{handle_ref{console.handle()}, console, interrupt};
        std::string delivered;
        console::transfer got{};
        char buffer[64];
        while ((got = source.read(buffer, sizeof buffer)).count > 0)
            delivered.append(buffer, got.count);
        EXPECT_EQ(delivered, c.delivered);
        EXPECT_EQ(interrupt.ended_for_ctrl_c, c.ends_for_ctrl_c);
        EXPECT_EQ(got.error, c.error);
        EXPECT_TRUE(interrupt.watching) << "Ctrl-C was not watched for";
    }
}

// Ctrl-C and Ctrl-Z are a console's: a pipe's reads give every byte, and
// an empty read is the end of input even if Ctrl-C was pressed meanwhile.
TEST(console_reads, pipe_reads_leave_ctrl_c_alone)
{
    stand_in_interrupt interrupt;
    stand_in_device pipe;
    pipe.type = FILE_TYPE_PIPE;
    pipe.replies = {{"12\r\n\x1a\r\n"}, {"", ERROR_SUCCESS, true}};
    pipe.ctrl_c_key = &interrupt;
    platform::handle_source source{handle_ref{pipe.handle()}, pipe, interrupt};
    std::string delivered;
    console::transfer got{};
    char buffer[64];
    while ((got = source.read(buffer, sizeof buffer)).count > 0)
        delivered.append(buffer, got.count);
    EXPECT_EQ(delivered, "12\r\n\x1a\r\n");
    EXPECT_EQ(got.error, 0);
    EXPECT_FALSE(interrupt.watching) << "a control handler set for a pipe";
    EXPECT_EQ(interrupt.ctrl_c_asked, 0);
    EXPECT_FALSE(interrupt.ended_for_ctrl_c);
}

// What a handle is: a console whatever its file type says, else its file
// type.
TEST(handle_kinds, console_before_file_type)
{
    using kind = handle_ref::kind;
    const struct {
        const char* name;
        bool console;
        DWORD type;
        kind result;
    } cases[] = {
        {"a console", true, FILE_TYPE_CHAR, kind::console},
        {"a console whose file type is a pipe's", true, FILE_TYPE_PIPE, kind::console},
        {"a console whose file type is a disk's", true, FILE_TYPE_DISK, kind::console},
        {"a disk file", false, FILE_TYPE_DISK, kind::disk},
        {"a pipe", false, FILE_TYPE_PIPE, kind::pipe},
        {"another device", false, FILE_TYPE_CHAR, kind::other},
        {"a remote file", false, FILE_TYPE_REMOTE, kind::other},
        {"a type not known", false, FILE_TYPE_UNKNOWN, kind::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stand_in_device device;
        device.console = c.console;
        device.type = c.type;
        handle_ref handle{device.handle()};
        EXPECT_EQ(handle.type(device), c.result);
    }
}

// Whether a read would return at once: a disk file always, a pipe with
// bytes in it; never a console, an empty pipe, a pipe that cannot be peeked
// into or another device.
TEST(handle_kinds, ready_for_disk_files_and_pipes_with_bytes)
{
    const struct {
        const char* name;
        bool console;
        DWORD type;
        bool peekable;
        DWORD waiting;
        bool ready;
    } cases[] = {
        {"a disk file", false, FILE_TYPE_DISK, false, 0, true},
        {"a pipe with bytes", false, FILE_TYPE_PIPE, true, 5, true},
        {"a pipe with one byte", false, FILE_TYPE_PIPE, true, 1, true},
        {"an empty pipe", false, FILE_TYPE_PIPE, true, 0, false},
        {"a pipe whose peek fails", false, FILE_TYPE_PIPE, false, 5, false},
        {"a console with keys typed ahead", true, FILE_TYPE_CHAR, true, 5, false},
        {"a console whose file type is a pipe's", true, FILE_TYPE_PIPE, true, 5, false},
        {"another device", false, FILE_TYPE_CHAR, true, 5, false},
        {"a type not known", false, FILE_TYPE_UNKNOWN, true, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stand_in_device device;
        device.console = c.console;
        device.type = c.type;
        device.peekable = c.peekable;
        device.waiting = c.waiting;
        platform::handle_source source{handle_ref{device.handle()}, device};
        EXPECT_EQ(source.ready(), c.ready);
        EXPECT_EQ(source.ready(), c.ready) << "asked again";
    }
}

// A standard handle is looked up at first use and what it is at the first
// question: later reads, writes and questions ask the system nothing more.
// A handle of the caller's is never looked up.
TEST(handle_kinds, looked_up_once)
{
    using platform::standard_stream;
    const struct {
        const char* name;
        bool console;
        DWORD type;
        int types_asked; // of the file type, once the console has said no
    } devices[] = {
        {"a console", true, FILE_TYPE_CHAR, 0},
        {"a pipe", false, FILE_TYPE_PIPE, 1},
    };
    for (const auto& d : devices) {
        SCOPED_TRACE(d.name);
        stand_in_interrupt interrupt;
        stand_in_device device;
        device.console = d.console;
        device.type = d.type;
        device.replies = {{"1"}, {"2"}, {"3"}};
        platform::handle_source input{handle_ref{standard_stream::input}, device, interrupt};
        std::string delivered;
        char byte = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(input.ready());
            const console::transfer got = input.read(&byte, 1);
            EXPECT_EQ(got.error, 0);
            delivered.append(&byte, got.count);
        }
        EXPECT_EQ(delivered, "123");
        EXPECT_EQ(device.looked_up, std::vector{standard_stream::input});
        EXPECT_EQ(device.console_asked, 1);
        EXPECT_EQ(device.type_asked, d.types_asked);
        EXPECT_EQ(interrupt.watching, d.console);
    }

    for (const standard_stream which : {standard_stream::output, standard_stream::error}) {
        stand_in_device device;
        platform::handle_sink sink{handle_ref{which}, device};
        EXPECT_EQ(sink.write("abc", 3).count, 3U);
        EXPECT_EQ(sink.write("def", 3).count, 3U);
        EXPECT_EQ(device.written, "abcdef");
        EXPECT_EQ(device.looked_up, std::vector{which});
    }

    stand_in_device device;
    device.type = FILE_TYPE_DISK;
    platform::handle_source source{handle_ref{device.handle()}, device};
    EXPECT_TRUE(source.ready());
    platform::handle_sink sink{handle_ref{device.handle()}, device};
    EXPECT_EQ(sink.write("x", 1).count, 1U);
    EXPECT_TRUE(device.looked_up.empty()) << "a handle of the caller's looked up";
}

TEST(handles, short_writes_are_resumed)
{
    stand_in_device device;
    platform::handle_sink sink{handle_ref{device.handle()}, device};
    char buffer[64];
    console::writer out{sink, buffer, sizeof buffer};
    const std::string text = "Istruzione 1: 8\nIstruzione 2: 14\n";
    out.put(text);
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(device.written, text);
    EXPECT_EQ(device.writes, static_cast<int>((text.size() + 2) / 3));
}

// Sets one of the process's standard handles for a test, and restores it.
class swapped_standard_handle {
public:
    swapped_standard_handle(DWORD which, HANDLE handle) : which_(which), saved_(GetStdHandle(which))
    {
        SetStdHandle(which, handle);
    }
    ~swapped_standard_handle() { SetStdHandle(which_, saved_); }
    swapped_standard_handle(const swapped_standard_handle&) = delete;
    swapped_standard_handle& operator=(const swapped_standard_handle&) = delete;

private:
    DWORD which_;
    HANDLE saved_;
};

// The system's standard handles, each the one its stream names.
TEST(handles, standard_handles_of_the_process)
{
    using platform::standard_stream;
    test_pipe first;
    test_pipe second;
    const swapped_standard_handle input{STD_INPUT_HANDLE, first.read_end};
    const swapped_standard_handle output{STD_OUTPUT_HANDLE, first.write_end};
    const swapped_standard_handle error{STD_ERROR_HANDLE, second.write_end};
    EXPECT_EQ(platform::system_handles.standard_handle(standard_stream::input), first.read_end);
    EXPECT_EQ(platform::system_handles.standard_handle(standard_stream::output), first.write_end);
    EXPECT_EQ(platform::system_handles.standard_handle(standard_stream::error), second.write_end);
}

// A handle to the console's input or output buffer, closed with the test.
class console_handle {
public:
    explicit console_handle(const wchar_t* name)
        : handle_(CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr))
    {}
    ~console_handle()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    console_handle(const console_handle&) = delete;
    console_handle& operator=(const console_handle&) = delete;

    HANDLE get() const { return handle_; }
    bool opened() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

TEST(console_line, left_open_for_output_there_input_elsewhere)
{
    console_handle out{L"CONOUT$"};
    console_handle in{L"CONIN$"};
    if (!out.opened() || !in.opened()) {
        // Wine lends a program a console only when it runs on a terminal;
        // the build runs this test once more on one, where it must not skip.
        const bool needed =
            GetEnvironmentVariableW(L"RADDOPPIO_TEST_NEEDS_CONSOLE", nullptr, 0) > 0;
        if (needed)
            FAIL() << "no console (error " << GetLastError() << ")";
        GTEST_SKIP() << "no console: not run on a terminal (error " << GetLastError() << ")";
    }
    test_pipe pipe;
    const struct {
        const char* name;
        HANDLE input;
        HANDLE output;
        bool open;
    } cases[] = {
        {"console to console", in.get(), out.get(), false},
        {"pipe to console", pipe.read_end, out.get(), true},
        {"console to pipe", in.get(), pipe.write_end, false},
        {"pipe to pipe", pipe.read_end, pipe.write_end, false},
    };
    for (const auto& c : cases) {
        const swapped_standard_handle input{STD_INPUT_HANDLE, c.input};
        const swapped_standard_handle output{STD_OUTPUT_HANDLE, c.output};
        EXPECT_EQ(platform::input_end_leaves_line_open(), c.open) << c.name;
    }
}

} // namespace
