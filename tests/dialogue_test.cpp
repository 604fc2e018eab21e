// The program end to end: bytes on standard input, bytes and a status out.

#include "model.hpp"
#include "session.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using model::b_prompt;
using model::continue_prompt;
using model::cycle;
using model::k_prompt;
using namespace std::string_literals;
using namespace std::chrono_literals;

const std::string B{b_prompt};
const std::string K{k_prompt};
const std::string C{continue_prompt};

struct dialogue_case {
    const char* name;
    std::string input;
    std::string output;
};

void PrintTo(const dialogue_case& c, std::ostream* os) { *os << c.name; }

class dialogue : public ::testing::TestWithParam<dialogue_case> {};

TEST_P(dialogue, prints_exactly_the_expected_text_and_ends_with_status_0)
{
    const dialogue_case& c = GetParam();
    const session::outcome result = session::run(c.input);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, c.output);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(model::dialogue(c.input), c.output) << "the reference disagrees";
}

INSTANTIATE_TEST_SUITE_P(
    program, dialogue,
    ::testing::Values(
        dialogue_case{"one_line", "1 4 0\n", cycle(8, 14)},
        dialogue_case{"three_lines", "1\n4\n0\n", cycle(8, 14)},
        dialogue_case{"no_final_line_end", "1 4 0", cycle(8, 14)},
        dialogue_case{"crlf_line_ends", "1\r\n4\r\n0\r\n", cycle(8, 14)},
        dialogue_case{"b2_k4", "2 4 0\n", cycle(16, 28)},
        dialogue_case{"b5_k4", "5 4 0\n", cycle(40, 70)},
        dialogue_case{"k1_agrees", "1 1 0\n", cycle(2, 2)},
        dialogue_case{"k0", "3 0 0\n", cycle(0, -6)}, dialogue_case{"b0", "0 -7 0\n", cycle(0, 0)},
        dialogue_case{"negative", "-5 2 0\n", cycle(-20, -30)},
        dialogue_case{"wraps_k2", "1073741824 2 0\n", cycle(0, -2147483648)},
        dialogue_case{"wraps_k1", "1073741824 1 0\n", cycle(-2147483648, -2147483648)},
        dialogue_case{"largest", "2147483647 2147483647 0\n", cycle(2, 6)},
        dialogue_case{"smallest", "-2147483648 -2147483648 0\n", cycle(0, 0)},
        dialogue_case{"each_cycle_starts_afresh", "1 4 1 1 4 0\n", cycle(8, 14) + cycle(8, 14)},
        dialogue_case{"two_cycles", "1 4 1\n2 4 0\n", cycle(8, 14) + cycle(16, 28)},
        dialogue_case{"reply_2_ends", "1 4 2\n1 4 0\n", cycle(8, 14)},
        dialogue_case{"reply_minus_1_ends", "1 4 -1\n1 4 0\n", cycle(8, 14)},
        dialogue_case{"reply_plus_1_goes_on", "1 4 +1 2 4 0\n", cycle(8, 14) + cycle(16, 28)},
        dialogue_case{"more_numbers_than_asked", "1 4 0 9 9 9\n", cycle(8, 14)},
        // A bad reply: the rest of its line goes and the prompt comes again.
        dialogue_case{"word_for_b", "abc\n1 4 0\n", B + cycle(8, 14)},
        dialogue_case{"word_for_k", "1 x 5\n4 0\n", B + K + K + model::results(8, 14) + C},
        dialogue_case{"word_for_reply", "1 4\nyes\n0\n", cycle(8, 14) + C},
        dialogue_case{"number_then_junk", "1 4x\n0\n", cycle(8, 14) + C},
        dialogue_case{"sign_alone", "-\n1 4 0\n", B + cycle(8, 14)},
        dialogue_case{"two_signs", "+-5\n1 4 0\n", B + cycle(8, 14)},
        dialogue_case{"too_large", "2147483648\n1 4 0\n", B + cycle(8, 14)},
        dialogue_case{"too_small", "-2147483649\n1 4 0\n", B + cycle(8, 14)},
        dialogue_case{"two_hundred_digits", std::string(200, '7') + " 9\n1 4 0\n",
                      B + cycle(8, 14)},
        dialogue_case{"leading_zeros_and_minus_zero", "0001 -0 0\n", cycle(0, -2)},
        dialogue_case{"nul_and_binary_junk", "\0\x01\xfe\xff 1\n1 4 0\n"s, B + cycle(8, 14)},
        // End of input, wherever it comes, ends the dialogue with status 0.
        dialogue_case{"empty", "", B}, dialogue_case{"only_white_space", " \t\r\n\v\f\n", B},
        dialogue_case{"end_at_k", "1\n", B + K},
        dialogue_case{"end_at_reply", "1 4\n", cycle(8, 14)},
        dialogue_case{"end_after_reply_1", "1 4 1\n", cycle(8, 14) + B},
        dialogue_case{"end_inside_a_number", "1 4 1\n12", cycle(8, 14) + B + K},
        dialogue_case{"end_inside_a_bad_line", "1 4 1\nabc", cycle(8, 14) + B},
        dialogue_case{"end_after_a_sign", "1 -", B + K}),
    [](const ::testing::TestParamInfo<dialogue_case>& param) { return param.param.name; });

TEST(interactive, every_prompt_arrives_in_full_before_the_program_waits_on_a_pipe)
{
    // Each answer is sent only once its prompt has arrived in full, as a
    // person or an expect-style script does.
    session::child program;
    std::string seen;
    const auto expect = [&](const std::string& text) {
        seen += text;
        ASSERT_TRUE(program.await_output(seen, 5s)) << "still waiting for: " << text;
    };
    const auto answer = [&](const std::string& reply) { ASSERT_TRUE(program.send(reply + "\n")); };
    expect(B);
    answer("1");
    expect(K);
    answer("4");
    expect(model::results(8, 14) + C);
    answer("1");
    expect(B);
    answer("what");
    expect(B);
    answer("2");
    expect(K);
    answer("4");
    expect(model::results(16, 28) + C);
    answer("0");
    const session::outcome result = program.finish(5s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, seen);
}

std::string on_terminal(std::string text)
{
    std::string shown;
    for (const char ch : text)
        shown += ch == '\n' ? "\r\n" : std::string(1, ch);
    return shown;
}

TEST(interactive, every_prompt_arrives_in_full_before_the_program_waits_on_a_terminal)
{
    session::child program{{.terminal = true}};
    const std::string b = on_terminal(B);
    std::string seen;
    const auto expect = [&](const std::string& text) {
        seen += text;
        ASSERT_TRUE(program.await_output(seen, 5s)) << "still waiting for: " << text;
    };
    const auto type = [&](const std::string& reply) {
        ASSERT_TRUE(program.send(reply + "\n"));
        seen += reply + "\r\n"; // the terminal's echo
    };
    expect(b);
    type("1");
    expect(K);
    type("4");
    expect(on_terminal(model::results(8, 14)) + C);
    type("1");
    expect(b);
    type("x");
    expect(b);
    type("5");
    expect(K);
    type("4");
    expect(on_terminal(model::results(40, 70)) + C);
    type("0");
    const session::outcome result = program.finish(5s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, seen);
}

} // namespace
