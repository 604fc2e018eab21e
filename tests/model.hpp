// A plain reference for the program's reading rule and dialogue, written
// independently of the program on a whole input held in memory.
#pragma once

#include "console.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace model {

struct token {
    console::scan result;
    int value;        // when result is scan::number
    std::size_t next; // where the following read starts
};

// What a read of one integer finds at `pos` in `input`.
token read_int(std::string_view input, std::size_t pos);

// The standard output of a whole dialogue on `input`.
std::string dialogue(std::string_view input);

// The dialogue's texts.
inline constexpr std::string_view b_prompt =
    "Inserisci il valore dell'intero B, esclusivamente (1) per confronto \n"
    " con algoritmo foglio excel: ";
inline constexpr std::string_view k_prompt =
    "Inserisci il valore dell'intero K, preferibilmente (4): ";
inline constexpr std::string_view continue_prompt = "Continuo (0 to exit and 1 to continue)? ";

// The two result lines for instructions that printed `first` and `second`.
std::string results(long long first, long long second);

// A whole cycle's output: both prompts, the results and the continue question.
std::string cycle(long long first, long long second);

} // namespace model
