#include "standard_console.hpp"

#include <cstring>
#include <string_view>

#include <unistd.h>

namespace console {

namespace {

constexpr std::size_t buffer_size = std::size_t{64} * 1024;

char input_buffer[buffer_size];
char output_buffer[buffer_size];

constinit descriptor_source standard_input{STDIN_FILENO};
constinit descriptor_sink standard_output{STDOUT_FILENO};
constinit writer out{standard_output, output_buffer, buffer_size};
constinit reader in{standard_input, input_buffer, buffer_size, &out};

// Writes "raddoppio: <what>: <reason>" and a line feed on standard error. A
// failure to do so is ignored: there is nowhere left to report it.
void report(std::string_view what, int error)
{
    descriptor_sink standard_error{STDERR_FILENO};
    char line[256];
    writer message{standard_error, line, sizeof line};
    message.put("raddoppio: ");
    message.put(what);
    message.put(": ");
    message.put(std::strerror(error));
    message.put("\n");
    message.flush();
}

} // namespace

void print(std::string_view text) { out.put(text); }

void print_result(std::string_view label, int value)
{
    out.put(label);
    out.put_int(value);
    out.put("\n");
}

scan read_int(int& value) { return in.read_int(value); }

int finish()
{
    out.flush();
    int status = 0;
    if (in.error() != 0) {
        report("read error", in.error());
        status = 1;
    }
    if (out.error() != 0) {
        report("write error", out.error());
        status = 1;
    }
    return status;
}

} // namespace console
