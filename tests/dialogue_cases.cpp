/*
 * Supplies the table of whole dialogues that one test suite runs in memory and another through the
 * built program. Each entry pairs input bytes with the output expected for them, joined from
 * single prompts and from cycle(), which gives both prompts, the two result lines and the prompt
 * that asks for another round. The numbers are spelled out as literals, so the in-memory suite can
 * also hold the reference dialogue itself against them.
 */
#include "dialogue_cases.hpp"

#include "model.hpp"

namespace dialogue_cases {

namespace {

using model::cycle;
using namespace std::string_literals;

// Single prompts, for dialogues that stop midway or ask again. A refused reply adds one more copy
// of its prompt: "1 x 5\n4 0\n" gives B + K + K, because the x takes the 5 with it and the 4
// answers the second K.
const std::string B{model::b_prompt};
const std::string K{model::k_prompt};
const std::string C{model::continue_prompt};

} // namespace

const std::vector<dialogue_case>& all()
{
    // Built on the first call, from B, K and C, so that call must come after those strings are
    // initialised. Entry names become test names, so they must be unique and keep to letters,
    // digits and underscores. The wrap entries work modulo 2^32: for 1073741824 and 2 the first
    // result is 2^32, which gives 0, and the second is 2^31 + 2^32, which gives -2147483648.
    static const std::vector<dialogue_case> cases{
        {"one_line", "1 4 0\n", cycle(8, 14)},
        {"three_lines", "1\n4\n0\n", cycle(8, 14)},
        {"no_final_line_end", "1 4 0", cycle(8, 14)},
        {"crlf_line_ends", "1\r\n4\r\n0\r\n", cycle(8, 14)},
        {"b2_k4", "2 4 0\n", cycle(16, 28)},
        {"b5_k4", "5 4 0\n", cycle(40, 70)},
        {"k1_agrees", "1 1 0\n", cycle(2, 2)},
        {"k0", "3 0 0\n", cycle(0, -6)},
        {"b0", "0 -7 0\n", cycle(0, 0)},
        {"negative", "-5 2 0\n", cycle(-20, -30)},
        {"wraps_k2", "1073741824 2 0\n", cycle(0, -2147483648)},
        {"wraps_k1", "1073741824 1 0\n", cycle(-2147483648, -2147483648)},
        {"largest", "2147483647 2147483647 0\n", cycle(2, 6)},
        {"smallest", "-2147483648 -2147483648 0\n", cycle(0, 0)},
        {"each_cycle_starts_afresh", "1 4 1 1 4 0\n", cycle(8, 14) + cycle(8, 14)},
        {"two_cycles", "1 4 1\n2 4 0\n", cycle(8, 14) + cycle(16, 28)},
        {"reply_2_ends", "1 4 2\n1 4 0\n", cycle(8, 14)},
        {"reply_minus_1_ends", "1 4 -1\n1 4 0\n", cycle(8, 14)},
        {"reply_plus_1_goes_on", "1 4 +1 2 4 0\n", cycle(8, 14) + cycle(16, 28)},
        {"more_numbers_than_asked", "1 4 0 9 9 9\n", cycle(8, 14)},
        // A bad reply: the rest of its line goes and the prompt comes again.
        {"word_for_b", "abc\n1 4 0\n", B + cycle(8, 14)},
        {"word_for_k", "1 x 5\n4 0\n", B + K + K + model::results(8, 14) + C},
        {"word_for_reply", "1 4\nyes\n0\n", cycle(8, 14) + C},
        {"number_then_junk", "1 4x\n0\n", cycle(8, 14) + C},
        {"sign_alone", "-\n1 4 0\n", B + cycle(8, 14)},
        {"two_signs", "+-5\n1 4 0\n", B + cycle(8, 14)},
        {"too_large", "2147483648\n1 4 0\n", B + cycle(8, 14)},
        {"too_small", "-2147483649\n1 4 0\n", B + cycle(8, 14)},
        {"two_hundred_digits", std::string(200, '7') + " 9\n1 4 0\n", B + cycle(8, 14)},
        {"leading_zeros_and_minus_zero", "0001 -0 0\n", cycle(0, -2)},
        {"nul_and_binary_junk", "\0\x01\xfe\xff 1\n1 4 0\n"s, B + cycle(8, 14)},
        // A Ctrl-Z byte is a byte like any other outside a Windows console.
        {"ctrl_z_is_junk_in_a_pipe", "\x1a\n1 4 0\n", B + cycle(8, 14)},
        // End of input, wherever it comes, ends the dialogue with status 0.
        {"empty", "", B},
        {"only_white_space", " \t\r\n\v\f\n", B},
        {"end_at_k", "1\n", B + K},
        {"end_at_reply", "1 4\n", cycle(8, 14)},
        {"end_after_reply_1", "1 4 1\n", cycle(8, 14) + B},
        {"end_inside_a_number", "1 4 1\n12", cycle(8, 14) + B + K},
        {"end_inside_a_bad_line", "1 4 1\nabc", cycle(8, 14) + B},
        {"end_after_a_sign", "1 -", B + K},
    };
    return cases;
}

} // namespace dialogue_cases
