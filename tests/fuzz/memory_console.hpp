// The dialogue run in memory: the program's own dialogue code, with its
// standard input and output replaced by bytes in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace memory_console {

struct run {
    std::string out;
    int exit_status;
};

// Runs the dialogue on `input`, served in reads of at most `piece` bytes,
// through input and output buffers of the given sizes.
run run_dialogue(std::string_view input, std::size_t input_buffer, std::size_t output_buffer,
                 std::size_t piece);

} // namespace memory_console
