#include "standard_console.hpp"

#include "system_streams.hpp"

#include <string_view>

namespace console {

namespace {

// The platform's standard streams as the reader and the writer see them.
class standard_input_source final : public byte_source {
public:
    transfer read(char* buffer, std::size_t size) override
    {
        return platform::read_input(buffer, size);
    }
    bool ready() override { return platform::input_ready(); }
};

class standard_output_sink final : public byte_sink {
public:
    transfer write(const char* data, std::size_t size) override
    {
        return platform::write_output(data, size);
    }
};

class standard_error_sink final : public byte_sink {
public:
    transfer write(const char* data, std::size_t size) override
    {
        return platform::write_error(data, size);
    }
};

constexpr std::size_t buffer_size = std::size_t{64} * 1024;

char input_buffer[buffer_size];
char output_buffer[buffer_size];

constinit standard_input_source standard_input;
constinit standard_output_sink standard_output;
constinit standard_error_sink standard_error;

constinit writer out{standard_output, output_buffer, buffer_size};
constinit reader in{standard_input, input_buffer, buffer_size, &out};

// Whether the last read found no number because input had ended or failed.
bool input_ended = false;

// Writes "raddoppio: <what>: <reason>" and a line feed on standard error. A
// failure to do so is ignored: there is nowhere left to report it.
void report(std::string_view what, int error)
{
    char line[512];
    writer message{standard_error, line, sizeof line};
    char reason[512];
    message.put("raddoppio: ");
    message.put(what);
    message.put(": ");
    message.put(platform::describe_error(error, reason, sizeof reason));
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

scan read_int(int& value)
{
    const scan result = in.read_int(value);
    input_ended = result == scan::end;
    return result;
}

std::size_t input_pending() { return in.buffered(); }

int finish()
{
    // Input that ends at a prompt on a terminal would leave the shell's
    // prompt on the same line as ours.
    if (input_ended && out.error() == 0 && platform::input_end_leaves_line_open())
        out.put("\n");
    out.flush();
    int status = 0;
    if (in.error() != 0) {
        report("read error", in.error());
        status = 1;
    }
    // Closing standard output is the last chance to learn that what was
    // written did not arrive; after a failed write there is no need to ask.
    const int write_error = out.error() != 0 ? out.error() : platform::close_output();
    if (write_error != 0) {
        report("write error", write_error);
        status = 1;
    }
    return status;
}

} // namespace console
