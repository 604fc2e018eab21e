/*
 * Turns arbitrary bytes into comparisons between the console code and the reference in model. The
 * first byte picks the buffer and read sizes and the rest is the input, so one corpus file fixes a
 * whole run. One check steps the reader and the reference through the input side by side; the
 * other runs a complete dialogue and compares its output. Both return at the first mismatch with a
 * message for the caller to report.
 */
#include "checks.hpp"

#include "memory_console.hpp"
#include "memory_streams.hpp"
#include "model.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz_checks {

namespace {

struct sizes {
    std::size_t buffer;
    std::size_t piece;
};

// Small buffers and reads most of the time, to put numbers and line ends
// across refills; the program's own sizes otherwise.
sizes sizes_from(unsigned char byte)
{
    // Below 0xf0 the low half gives a buffer of 1 to 16 bytes and the high half reads of 1 to 15;
    // adding 1 keeps both from being zero. For example, 0x25 gives a buffer of 6 and reads of 3.
    if (byte >= 0xf0)
        return {65536, SIZE_MAX};
    const std::size_t low = byte & 0x0fU;
    const std::size_t high = byte >> 4U;
    return {1 + low, 1 + high};
}

std::string describe(console::scan result)
{
    switch (result) {
    case console::scan::number:
        return "number";
    case console::scan::rejected:
        return "rejected";
    case console::scan::end:
        return "end";
    }
    // Reached only by a value outside the three enumerators.
    return "?";
}

// Whether `out` is a sequence of prompts and result lines in an order the
// dialogue can print them.
bool made_of_dialogue_texts(std::string_view out)
{
    // Removes the text from the front of out when it is there and leaves out alone otherwise, so a
    // failed take can be followed by a try for another text.
    const auto take = [&](std::string_view text) {
        if (!out.starts_with(text))
            return false;
        out.remove_prefix(text.size());
        return true;
    };
    const auto take_result = [&](std::string_view label) {
        if (!take(label))
            return false;
        const std::size_t line_end = out.find('\n');
        int value = 0;
        const auto [stop, ec] = std::from_chars(out.data(), out.data() + line_end, value);
        if (line_end == std::string_view::npos || ec != std::errc{} ||
            stop != out.data() + line_end)
            return false;
        out.remove_prefix(line_end + 1);
        return true;
    };
    // One turn is one cycle. A repeated prompt stands for a refused reply, and the output may stop
    // after any prompt but not between the result lines. Empty output passes here; the comparison
    // with the reference refuses it, since that always prints the first prompt.
    while (!out.empty()) {
        if (!take(model::b_prompt))
            return false;
        while (take(model::b_prompt)) {
        }
        if (out.empty())
            return true;
        if (!take(model::k_prompt))
            return false;
        while (take(model::k_prompt)) {
        }
        if (out.empty())
            return true;
        if (!take_result("Istruzione 1: ") || !take_result("Istruzione 2: ") ||
            !take(model::continue_prompt))
            return false;
        while (take(model::continue_prompt)) {
        }
    }
    return true;
}

} // namespace

std::string check_reader(std::string_view data)
{
    // Without a first byte there are no sizes to take, so there is nothing to check.
    if (data.empty())
        return {};
    const sizes size = sizes_from(static_cast<unsigned char>(data[0]));
    const std::string_view input = data.substr(1);

    testing_streams::memory_source source{input, size.piece};
    std::vector<char> buffer(size.buffer);
    console::reader in{source, buffer.data(), buffer.size(), nullptr};
    std::size_t pos = 0;
    // Ends because a number or a refused reply moves pos on by at least one byte, until both sides
    // report the end.
    for (;;) {
        int value = 0;
        const console::scan result = in.read_int(value);
        const model::token expected = model::read_int(input, pos);
        const std::string where = " at byte " + std::to_string(pos);
        if (result != expected.result)
            return describe(result) + " where the reference gives " + describe(expected.result) +
                   where;
        // The value and the position are not compared once the input has ended.
        if (result == console::scan::end)
            return {};
        if (result == console::scan::number && value != expected.value)
            return "read " + std::to_string(value) + " where the reference reads " +
                   std::to_string(expected.value) + where;
        // The source may have handed out more than the reader has used, so what still waits in the
        // buffer is taken off: 8 bytes served with 5 buffered means the reader goes on from byte
        // 3.
        const std::size_t consumed = source.served() - in.buffered();
        if (consumed != expected.next)
            return "went on from byte " + std::to_string(consumed) + " instead of " +
                   std::to_string(expected.next) + where;
        // consumed is at least 1 here, as it equals the reference's position just past a line end.
        if (result == console::scan::rejected && input[consumed - 1] != '\n')
            return "a refused reply did not end at a line end" + where;
        pos = expected.next;
    }
}

std::string check_dialogue(std::string_view data)
{
    if (data.empty())
        return {};
    const auto byte = static_cast<unsigned char>(data[0]);
    const sizes size = sizes_from(byte);
    // Gives 1 to 37 bytes, on a different cycle from the input sizes: 0x25 is 37, so it gives an
    // output buffer of 1.
    const std::size_t output_buffer = byte >= 0xf0 ? 65536 : 1 + (byte % 37U);
    const std::string_view input = data.substr(1);

    const memory_console::run run =
        memory_console::run_dialogue(input, size.buffer, output_buffer, size.piece);
    if (run.exit_status != 0)
        return "exit status " + std::to_string(run.exit_status);
    // Comes before the full comparison so that malformed output gets a message of its own.
    if (!made_of_dialogue_texts(run.out))
        return "output is not made of the dialogue's texts";
    if (run.out != model::dialogue(input))
        return "output differs from the reference dialogue";
    return {};
}

} // namespace fuzz_checks
