// What the dialogue tells a host that shows it at work, step by step: each
// question asked, each reply stored or refused, B set from the value
// entered, each doubling by c, and each result printed.
//
// In the WebAssembly build the steps go, in the order the program makes
// them, into a log in the program's memory, which the host reads: when it
// hands the program input or the program waits for some, when it lets the
// page draw, at the end, and when the log is full, which the program tells
// it (the function "full" of the import module "raddoppio"). The program
// tells the host where the log is once, as it starts (observation.cpp). A
// host that shows nothing gives functions that do nothing (tools/wasi-run
// does). Writing a step in memory costs the program a few stores, where a
// call to the host for each would cost the page more than the program's own
// work.
//
// A reply stored or refused also tells where it ended in standard input:
// the bytes read from it and not yet consumed, so that the host, which
// counts the bytes it gave, can find a refused reply's own bytes. Addresses
// are those of the program's memory.
#pragma once

#include "standard_console.hpp"

#include <cstdint>

namespace observation {

// The dialogue's three questions; their numbers are the host's too.
enum class question { B = 0, K = 1, go_on = 2 };

// The kinds of step, as the host reads them.
enum class step : int { asking = 1, stored = 2, refused = 3, set = 4, doubled = 5, printed = 6 };

// The steps told and not yet read: `count` of them, each its kind and four
// numbers (unused ones zero); of them, how many ask for B (`cycles`, each
// the start of a cycle) and where each reply refused is (`refused` of
// them, in `refusals`), the steps the host acts on as they come, so that
// it need not read the others until it shows them. The host reads them and
// sets the counts to 0.
struct step_log {
    static constexpr int capacity = 4096;
    int count;
    int cycles;
    int refused;
    int size; // the capacity, for the host: the refusals follow the steps
    int steps[capacity][5];
    int refusals[capacity];
};

extern step_log steps_told;

namespace host {

extern "C" {

// The log is full: the host reads it now.
[[clang::import_module("raddoppio"), clang::import_name("full")]] void raddoppio_full();

} // extern "C"

} // namespace host

// Writes a step in the log. A full log is offered to the host first, and
// starts again empty whether or not the host read it (one that shows
// nothing does not).
inline void tell(step kind, int first, int second = 0, int third = 0, int fourth = 0)
{
    if (steps_told.count == step_log::capacity) {
        host::raddoppio_full();
        steps_told.count = 0;
        steps_told.cycles = 0;
        steps_told.refused = 0;
    }
    int* told = steps_told.steps[steps_told.count++];
    told[0] = static_cast<int>(kind);
    told[1] = first;
    told[2] = second;
    told[3] = third;
    told[4] = fourth;
}

// An address in the program's memory, as the host reads it.
inline int address_of(const int* cell)
{
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(cell));
}

// `asked` is about to be asked; it is asked again after each reply refused.
inline void asking(question asked)
{
    tell(step::asking, static_cast<int>(asked));
    if (asked == question::B)
        ++steps_told.cycles;
}

// A reply has been read and stored in `cell`.
inline void reply_stored(const int* cell)
{
    tell(step::stored, address_of(cell), *cell, static_cast<int>(console::input_pending()));
}

// A reply was not an integer, or not one that fits: the rest of its line was
// dropped, and the same question comes again.
inline void reply_refused()
{
    tell(step::refused, static_cast<int>(console::input_pending()));
    steps_told.refusals[steps_told.refused++] = steps_told.count - 1;
}

// `cell` has been set from the value entered, before an instruction.
inline void set(const int* cell) { tell(step::set, address_of(cell), *cell); }

// c has read `before` at `cell` and stored `after` there.
inline void doubled(const int* cell, int before, int after)
{
    tell(step::doubled, address_of(cell), before, after);
}

// The result of instruction `instruction` (1 or 2), `value`, has been printed.
inline void printed(int instruction, int value) { tell(step::printed, instruction, value); }

} // namespace observation
