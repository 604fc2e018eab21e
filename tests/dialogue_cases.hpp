// Whole dialogues: input bytes and the exact output they must give, with
// exit status 0. Run in memory and end to end through the built program.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace dialogue_cases {

struct dialogue_case {
    const char* name;
    std::string input;
    std::string output;
};

inline void PrintTo(const dialogue_case& c, std::ostream* os) { *os << c.name; }

const std::vector<dialogue_case>& all();

} // namespace dialogue_cases
