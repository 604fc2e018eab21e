// raddoppio: what happens when a routine doubles, in place, the integer whose
// address it is given.
//
// Each cycle asks for B and K and prints two instructions that would agree if
// the routine had no side effect: c(&B) * K, and c(&B) + (K - 1) * c(&B),
// where the second call already sees the B doubled by the first.

#include "observation.hpp"
#include "standard_console.hpp"

#include <cstdlib>
#include <string_view>

namespace {

// Integer arithmetic wraps around modulo 2^32, as two's complement, without
// the undefined behaviour of signed overflow.
static_assert(sizeof(unsigned) == sizeof(int));

int wrapping_add(int a, int b)
{
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

int wrapping_sub(int a, int b)
{
    return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

int wrapping_mul(int a, int b)
{
    return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b));
}

constexpr std::string_view b_prompt =
    "Inserisci il valore dell'intero B, esclusivamente (1) per confronto \n"
    " con algoritmo foglio excel: ";
constexpr std::string_view k_prompt = "Inserisci il valore dell'intero K, preferibilmente (4): ";
constexpr std::string_view first_result = "Istruzione 1: ";
constexpr std::string_view second_result = "Istruzione 2: ";
constexpr std::string_view continue_prompt = "Continuo (0 to exit and 1 to continue)? ";

int B;       // the integer c doubles in place
int number1; // the value entered for B
int number2; // the value entered for K
int t;       // the reply to the continue question

// Doubles the integer at `x` in place and returns its new value.
int c(int* x)
{
    const int before = *x;
    *x = wrapping_add(before, before);
    observation::doubled(x, before, *x);
    return *x;
}

// Prints `prompt` and reads an integer into `cell`, asking again while the
// reply is not an integer. At end of input, or when standard input or output
// fails, ends the process: status 0, or 1 after reporting the failure.
void ask(std::string_view prompt, int& cell)
{
    for (;;) {
        console::print(prompt);
        switch (console::read_int(cell)) {
        case console::scan::number:
            observation::reply_stored(&cell);
            return;
        case console::scan::rejected:
            observation::reply_refused();
            continue;
        case console::scan::end:
            std::exit(console::finish());
        }
    }
}

} // namespace

int main()
{
    do {
        observation::asking(observation::question::B);
        ask(b_prompt, number1);
        observation::asking(observation::question::K);
        ask(k_prompt, number2);

        B = number1;
        observation::set(&B);
        const int r = c(&B);
        const int first = wrapping_mul(r, number2);
        console::print_result(first_result, first);
        observation::printed(1, first);

        // Written as one expression, c(&B) + (K - 1) * c(&B) leaves the order
        // of the two calls to the compiler, which may make the right-hand one
        // first (1 and 4 then give 10, not 14). The order is spelled out: the
        // earlier call gives the addend, the later one the factor.
        B = number1;
        observation::set(&B);
        const int r1 = c(&B);
        const int k_minus_1 = wrapping_sub(number2, 1);
        const int r2 = c(&B);
        const int second = wrapping_add(r1, wrapping_mul(k_minus_1, r2));
        console::print_result(second_result, second);
        observation::printed(2, second);

        observation::asking(observation::question::go_on);
        ask(continue_prompt, t);
    } while (t == 1);
    std::exit(console::finish());
}
