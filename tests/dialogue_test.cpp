// The program end to end: bytes on standard input, bytes and a status out.

#include "dialogue_cases.hpp"
#include "model.hpp"
#include "same_bytes.hpp"
#include "session.hpp"

#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using model::b_prompt;
using model::continue_prompt;
using model::k_prompt;
using namespace std::chrono_literals;
using testing_bytes::same_bytes;

const std::string B{b_prompt};
const std::string K{k_prompt};
const std::string C{continue_prompt};

using dialogue_cases::dialogue_case;

class dialogue : public ::testing::TestWithParam<dialogue_case> {};

TEST_P(dialogue, prints_exactly_the_expected_text_and_ends_with_status_0)
{
    const dialogue_case& c = GetParam();
    const session::outcome result = session::run(c.input);
    ASSERT_FALSE(result.timed_out);
    EXPECT_TRUE(same_bytes(result.out, c.output));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(program, dialogue, ::testing::ValuesIn(dialogue_cases::all()),
                         [](const ::testing::TestParamInfo<dialogue_case>& param) {
                             return param.param.name;
                         });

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
    EXPECT_TRUE(same_bytes(result.out, seen));
}

std::string on_terminal(std::string text)
{
    std::string shown;
    for (const char ch : text)
        shown += ch == '\n' ? "\r\n" : std::string(1, ch);
    return shown;
}

// Terminal tests compare the exact bytes a pseudo-terminal shows.
constexpr const char* windows_terminal_reason =
    "a Windows program under wine gets a console that wine emulates on the terminal, "
    "with bytes of its own";

TEST(interactive, every_prompt_arrives_in_full_before_the_program_waits_on_a_terminal)
{
    if (session::windows_program())
        GTEST_SKIP() << windows_terminal_reason;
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
    EXPECT_TRUE(same_bytes(result.out, seen));
}

class end_of_input_on_a_terminal : public ::testing::TestWithParam<int> {};

TEST_P(end_of_input_on_a_terminal, ends_the_prompt_line_and_the_program_with_status_0)
{
    if (session::windows_program())
        GTEST_SKIP() << windows_terminal_reason;
    // Replies that bring the dialogue to the prompt under test, and the
    // prompt as the terminal shows it.
    const struct {
        const char* replies;
        std::string prompt;
    } at[] = {{"", on_terminal(B)}, {"1\n", K}, {"1\n4\n", C}};
    const auto& where = at[GetParam()];

    session::child program{{.terminal = true}};
    ASSERT_TRUE(program.send(where.replies));
    ASSERT_TRUE(program.await_output(where.prompt, 5s));
    const std::size_t before_eof = program.out.size();
    ASSERT_TRUE(program.send("\x04")); // Ctrl-D
    const session::outcome result = program.finish(5s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(same_bytes(std::string_view{result.out}.substr(before_eof), "\r\n"));
}

INSTANTIATE_TEST_SUITE_P(interactive, end_of_input_on_a_terminal, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string{"at_prompt_"} + "BKC"[param.param];
                         });

} // namespace
