// The dialogue's view of standard input and output: buffered prompts and
// results, integer replies, and the exit status that reports lost output.
#pragma once

#include "console.hpp"

#include <cstddef>
#include <string_view>

namespace console {

// Prints `text` to standard output.
void print(std::string_view text);

// Prints `label`, then `value` in decimal, then a line feed.
void print_result(std::string_view label, int value);

// Reads one integer from standard input into `value`; see reader::read_int.
// Output printed so far is flushed before the read waits for input.
scan read_int(int& value);

// Bytes read from standard input that no read has consumed yet.
std::size_t input_pending();

// Flushes and closes standard output. Returns the exit status: 0, or 1 after
// writing a line on standard error for each failure, a read error and then
// a write error (one seen by a write or only by the close).
int finish();

} // namespace console
