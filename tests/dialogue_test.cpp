// The program end to end: bytes on standard input, bytes and a status out.

#include "dialogue_cases.hpp"
#include "model.hpp"
#include "same_bytes.hpp"
#include "session.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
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

TEST_P(dialogue, exact)
{
    const dialogue_case& c = GetParam();
    const session::outcome result = session::run(c.input);
    ASSERT_FALSE(result.timed_out);
    EXPECT_TRUE(same_bytes(result.out, c.output));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(e2e, dialogue, ::testing::ValuesIn(dialogue_cases::all()),
                         [](const ::testing::TestParamInfo<dialogue_case>& param) {
                             return param.param.name;
                         });

TEST(interactive, prompts_in_full_before_waiting_on_a_pipe)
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

TEST(interactive, prompts_in_full_before_waiting_at_a_terminal)
{
    if (session::windows_program())
        GTEST_SKIP() << windows_terminal_reason;
    session::child program{{.terminal = session::terminal::all}};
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

class ctrl_d : public ::testing::TestWithParam<int> {};

TEST_P(ctrl_d, ends_line_and_program)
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

    session::child program{{.terminal = session::terminal::all}};
    ASSERT_TRUE(program.send(where.replies));
    ASSERT_TRUE(program.await_output(where.prompt, 5s));
    const std::size_t before_eof = program.out.size();
    ASSERT_TRUE(program.send("\x04")); // Ctrl-D
    const session::outcome result = program.finish(5s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(same_bytes(std::string_view{result.out}.substr(before_eof), "\r\n"));
}

INSTANTIATE_TEST_SUITE_P(terminal, ctrl_d, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string{"at_prompt_"} + "BKC"[param.param];
                         });

// With only one of the streams on a terminal, the line end at the end of
// input follows the output: the terminal needs it, a pipe gets nothing more.
TEST(terminal, output_only_gets_a_line_end_when_input_ends)
{
    if (session::windows_program())
        GTEST_SKIP() << windows_terminal_reason;
    session::child program{{.terminal = session::terminal::output_only}};
    ASSERT_TRUE(program.send("1\n"));
    const session::outcome result = program.finish(5s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(same_bytes(result.out, on_terminal(B) + K + "\r\n"));
}

TEST(terminal, input_only_adds_nothing_to_the_output)
{
    if (session::windows_program())
        GTEST_SKIP() << windows_terminal_reason;
    session::child program{{.terminal = session::terminal::input_only}};
    ASSERT_TRUE(program.send("1\n"));
    ASSERT_TRUE(program.await_output(B + K, 5s));
    ASSERT_TRUE(program.send("\x04")); // Ctrl-D
    const session::outcome result = program.finish(5s, session::child::input_at_end::keep_open);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(same_bytes(result.out, B + K));
}

// The sample session of the README: the replies typed there, fed to the
// program, give the text shown there without them.
struct transcript {
    std::string input;  // the replies typed, each with its line end
    std::string output; // what the program printed
};

// Splits a session as a terminal shows it: after each of the program's
// prompts, the rest of the line is a reply that was typed.
transcript split_typed_replies(std::string_view shown)
{
    static constexpr std::string_view prompts[] = {model::b_prompt, model::k_prompt,
                                                   model::continue_prompt};
    transcript split;
    while (!shown.empty()) {
        const auto prompt = std::find_if(std::begin(prompts), std::end(prompts),
                                         [&](std::string_view p) { return shown.starts_with(p); });
        if (prompt == std::end(prompts)) {
            split.output += shown.front();
            shown.remove_prefix(1);
            continue;
        }
        split.output += *prompt;
        shown.remove_prefix(prompt->size());
        const std::size_t line_end = std::min(shown.find('\n'), shown.size());
        split.input += std::string{shown.substr(0, line_end)} + "\n";
        shown.remove_prefix(std::min(line_end + 1, shown.size()));
    }
    return split;
}

TEST(readme, sample_session_is_what_the_program_prints)
{
    std::ifstream file{RADDOPPIO_README, std::ios::binary};
    ASSERT_TRUE(file) << RADDOPPIO_README;
    const std::string readme{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
    const std::string start = "```\n$ build/release/raddoppio\n";
    const std::size_t begin = readme.find(start);
    ASSERT_NE(begin, std::string::npos) << "no session starting with: " << start;
    const std::size_t end = readme.find("\n$\n```", begin);
    ASSERT_NE(end, std::string::npos) << "the session does not end with a shell prompt";
    const std::string_view shown =
        std::string_view{readme}.substr(begin + start.size(), end + 1 - begin - start.size());

    const transcript session = split_typed_replies(shown);
    ASSERT_FALSE(session.input.empty()) << "no reply found in the session";
    const session::outcome result = session::run(session.input);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(same_bytes(result.out, session.output));
}

} // namespace
