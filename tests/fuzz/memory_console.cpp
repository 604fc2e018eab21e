// Standard input and output of the dialogue, bound to memory. Linked in place
// of the program's descriptor-backed ones; finish() leaves the dialogue by
// throwing, where the program would end the process.

#include "memory_console.hpp"

#include "memory_streams.hpp"
#include "standard_console.hpp"

#include <vector>

int raddoppio_main(); // the program's main, renamed at compile time

namespace {

struct dialogue_ended {
    int exit_status;
};

console::reader* current_in = nullptr;
console::writer* current_out = nullptr;

} // namespace

namespace console {

void print(std::string_view text) { current_out->put(text); }

void print_result(std::string_view label, int value)
{
    current_out->put(label);
    current_out->put_int(value);
    current_out->put("\n");
}

scan read_int(int& value) { return current_in->read_int(value); }

int finish()
{
    const bool written = current_out->flush();
    throw dialogue_ended{written && current_in->error() == 0 ? 0 : 1};
}

} // namespace console

namespace memory_console {

run run_dialogue(std::string_view input, std::size_t input_buffer, std::size_t output_buffer,
                 std::size_t piece)
{
    testing_streams::memory_source source{input, piece};
    testing_streams::memory_sink sink;
    std::vector<char> in_buffer(input_buffer);
    std::vector<char> out_buffer(output_buffer);
    console::writer out{sink, out_buffer.data(), out_buffer.size()};
    console::reader in{source, in_buffer.data(), in_buffer.size(), &out};
    current_in = &in;
    current_out = &out;
    int status = -1;
    try {
        raddoppio_main();
    } catch (const dialogue_ended& end) {
        status = end.exit_status;
    }
    current_in = nullptr;
    current_out = nullptr;
    return {std::move(sink.text), status};
}

} // namespace memory_console
