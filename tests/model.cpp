/*
 * A plain reference for the dialogue, working on the whole input at once with no buffers or
 * streams. dialogue() asks for numbers through read_int(), passing on the position each token
 * returns, and appends prompts and results to one string. The tests compare the program's reader
 * and its output with these results, so a change of behaviour has to be made on both sides.
 */
#include "model.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace model {

token read_int(std::string_view input, std::size_t pos)
{
    // The cast matters: isspace is undefined for negative char values, which bytes such as 0xfe
    // can be.
    while (pos < input.size() && std::isspace(static_cast<unsigned char>(input[pos])))
        ++pos;
    if (pos == input.size())
        return {console::scan::end, 0, pos};

    std::size_t stop = pos;
    if (input[stop] == '+' || input[stop] == '-')
        ++stop;
    const std::size_t digits = stop;
    while (stop < input.size() && std::isdigit(static_cast<unsigned char>(input[stop])))
        ++stop;
    // A sign alone leaves stop equal to digits and falls through to the refusal below.
    if (stop > digits) {
        const std::string text(input.substr(pos, stop - pos));
        // strtoll sets errno on overflow but never clears it, so an old error would refuse a good
        // number. Two hundred digits fail by errno, 2147483648 by the int range.
        errno = 0;
        const long long value = std::strtoll(text.c_str(), nullptr, 10);
        if (errno == 0 && value >= INT_MIN && value <= INT_MAX)
            return {console::scan::number, static_cast<int>(value), stop};
    }
    // A number ends at its last digit, so "4x" gives 4 first and the x is refused by the next
    // call. A refusal with no line end left counts as end of input.
    const std::size_t line_end = input.find('\n', stop);
    if (line_end == std::string_view::npos)
        return {console::scan::end, 0, input.size()};
    return {console::scan::rejected, 0, line_end + 1};
}

namespace {

// The low 32 bits of `value`, read as a signed number.
long long wrap32(std::uint64_t value)
{
    // 0x80000000 and above stand for negative numbers: 2147483648 less 2^32 gives -2147483648.
    const auto low = static_cast<std::uint32_t>(value);
    return low < 0x80000000U ? static_cast<long long>(low)
                             : static_cast<long long>(low) - 0x100000000LL;
}

} // namespace

std::string results(long long first, long long second)
{
    return "Istruzione 1: " + std::to_string(first) + "\nIstruzione 2: " + std::to_string(second) +
           "\n";
}

std::string cycle(long long first, long long second)
{
    return std::string(b_prompt) + std::string(k_prompt) + results(first, second) +
           std::string(continue_prompt);
}

std::string dialogue(std::string_view input)
{
    std::string out;
    std::size_t pos = 0;
    // Prompts until a number is read; false at end of input.
    const auto ask = [&](std::string_view prompt, long long& cell) {
        for (;;) {
            out += prompt;
            const token t = read_int(input, pos);
            pos = t.next;
            if (t.result == console::scan::number) {
                cell = t.value;
                return true;
            }
            if (t.result == console::scan::end)
                return false;
        }
    };
    for (;;) {
        long long b = 0;
        long long k = 0;
        long long reply = 0;
        // If input ends at the first prompt, the second is not printed.
        if (!ask(b_prompt, b) || !ask(k_prompt, k))
            break;
        // 2BK and 2B + 4B(K - 1), modulo 2^64 and then 2^32.
        const auto ub = static_cast<std::uint64_t>(b);
        // Unsigned arithmetic wraps where signed overflow would be undefined. With b = 3 and k =
        // 0, uk - 1 wraps to 2^64 - 1, and 6 + 12 * (uk - 1) still comes out as -6.
        const auto uk = static_cast<std::uint64_t>(k);
        out += results(wrap32(2 * ub * uk), wrap32(2 * ub + 4 * ub * (uk - 1)));
        // Any number but 1 ends the dialogue, and input after it is left unread.
        if (!ask(continue_prompt, reply) || reply != 1)
            break;
    }
    return out;
}

} // namespace model
