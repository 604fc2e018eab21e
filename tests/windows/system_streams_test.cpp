// The binding to Windows handles: pipes, files, their ends, and the system's
// texts for error codes.

#include "console.hpp"
#include "handle_streams.hpp"
#include "system_streams.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <windows.h>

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

TEST(handles, pipe_ready_with_bytes_file_always)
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

// What a console read came to, on what ReadFile gave and on whether Ctrl-C
// was seen: a read that Ctrl-C interrupts looks like the end of input.
TEST(console_reads, ctrl_c_told_apart_from_end_of_input)
{
    static bool ctrl_c = false;
    static int asked = 0;
    const auto seen = [] {
        ++asked;
        return ctrl_c;
    };
    using platform::console_read;
    const struct {
        bool succeeded;
        DWORD count;
        DWORD error;
        bool ctrl_c;
        console_read result;
        bool asks; // whether Ctrl-C is looked for at all
    } cases[] = {
        {true, 5, ERROR_SUCCESS, false, console_read::bytes, false},
        {true, 5, ERROR_SUCCESS, true, console_read::bytes, false},
        {true, 0, ERROR_SUCCESS, false, console_read::end_of_input, true},
        {true, 0, ERROR_SUCCESS, true, console_read::interrupted, true},
        {false, 0, ERROR_OPERATION_ABORTED, true, console_read::interrupted, true},
        {false, 0, ERROR_OPERATION_ABORTED, false, console_read::failed, true},
        {false, 0, ERROR_INVALID_HANDLE, true, console_read::failed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "succeeded " << c.succeeded << ", " << c.count << " bytes, error "
                     << c.error << ", Ctrl-C " << c.ctrl_c);
        ctrl_c = c.ctrl_c;
        asked = 0;
        EXPECT_EQ(platform::classify_console_read(c.succeeded, c.count, c.error, seen), c.result);
        EXPECT_EQ(asked > 0, c.asks);
    }
}

// Sets the process's standard handles for a test, and restores them.
class standard_handles {
public:
    standard_handles(HANDLE input, HANDLE output)
        : input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE))
    {
        SetStdHandle(STD_INPUT_HANDLE, input);
        SetStdHandle(STD_OUTPUT_HANDLE, output);
    }
    ~standard_handles()
    {
        SetStdHandle(STD_INPUT_HANDLE, input_);
        SetStdHandle(STD_OUTPUT_HANDLE, output_);
    }
    standard_handles(const standard_handles&) = delete;
    standard_handles& operator=(const standard_handles&) = delete;

private:
    HANDLE input_;
    HANDLE output_;
};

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
        const standard_handles swapped{c.input, c.output};
        EXPECT_EQ(platform::input_end_leaves_line_open(), c.open) << c.name;
    }
}

} // namespace
