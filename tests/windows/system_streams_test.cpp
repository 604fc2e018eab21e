// The binding to Windows handles: pipes, files, their ends, and the system's
// texts for error codes.

#include "console.hpp"
#include "system_streams.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

using console::handle_ref;
using console::scan;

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

TEST(handles, a_pipe_is_read_to_the_end_its_writer_makes_by_going)
{
    test_pipe pipe;
    pipe.write("12\r\n\x1a\r\n34\r\n");
    pipe.close_write_end();
    console::handle_source source{handle_ref{pipe.read_end}};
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

TEST(handles, a_pipe_is_ready_only_with_bytes_in_it_and_a_file_always)
{
    test_pipe pipe;
    console::handle_source from_pipe{handle_ref{pipe.read_end}};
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
    console::handle_source from_file{handle_ref{file}};
    EXPECT_TRUE(from_file.ready()) << "an empty file, whose end a read finds at once";
    CloseHandle(file);
}

TEST(handles, a_write_to_a_pipe_whose_reader_has_gone_fails_with_the_system_error)
{
    test_pipe pipe;
    pipe.close_read_end();
    console::handle_sink sink{handle_ref{pipe.write_end}};
    char buffer[16];
    console::writer out{sink, buffer, sizeof buffer};
    out.put("Istruzione 1: 8\n");
    EXPECT_FALSE(out.flush());
    const int error = out.error();
    EXPECT_TRUE(error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) << error;
}

TEST(handles, a_missing_standard_handle_fails_reads_and_writes_without_crashing)
{
    console::handle_source source{handle_ref{nullptr}};
    char byte;
    EXPECT_NE(source.read(&byte, 1).error, 0);
    EXPECT_FALSE(source.ready());
    console::handle_sink sink{handle_ref{nullptr}};
    EXPECT_NE(sink.write("x", 1).error, 0);
}

TEST(error_texts, are_the_system_messages_on_one_line_or_else_the_number)
{
    char buffer[512];
    const std::string_view disk_full =
        console::describe_error(ERROR_DISK_FULL, buffer, sizeof buffer);
    EXPECT_FALSE(disk_full.empty());
    EXPECT_EQ(disk_full.find_first_of("\r\n"), std::string_view::npos) << disk_full;
    EXPECT_NE(disk_full.back(), ' ') << disk_full;
    EXPECT_NE(disk_full.find_first_not_of("0123456789 error"), std::string_view::npos)
        << "a number where the system has a text: " << disk_full;

    EXPECT_EQ(console::describe_error(0x2fffffff, buffer, sizeof buffer), "error 805306367");
}

} // namespace
