// What the dialogue reports to a host that shows it at work, step by step:
// each question asked, each reply stored or refused, B set from the value
// entered, each doubling by c, and each result printed.
//
// The steps go, in the order the program makes them, into a log in the
// program's memory, which the host reads: when it hands the program input
// or the program waits for some, when it lets the page draw, at the end,
// and when the log is full, which the program tells it (the function "full"
// of the import module "raddoppio"). The program tells the host where the
// log is once, as it starts (observation.cpp). A host that shows nothing
// gives functions that do nothing (tools/wasi-run does). Writing a step in
// memory costs the program a few stores, where a call to the host for each
// would cost the page more than the program's own work.
//
// The log's layout, and the fields of each kind of step, are those of
// src/web/step_log.mjs, from which the build writes step_log.hpp; the page
// reads the log by the same description.
#pragma once

#include "standard_console.hpp"
#include "step_log.hpp"

#include <cstdint>

namespace observation {

// The steps logged and not yet read by the host.
extern step_log logged;

namespace host {

extern "C" {

// The log is full: the host reads it now.
[[clang::import_module("raddoppio"), clang::import_name("full")]] void raddoppio_full();

} // extern "C"

} // namespace host

// Where the next step goes in the log. A full log is offered to the host
// first, and starts again empty whether or not the host read it (one that
// shows nothing does not).
inline int* next_step()
{
    if (logged.count == log_capacity) {
        host::raddoppio_full();
        logged.count = 0;
    }
    return logged.steps[logged.count++];
}

// An address in the program's memory, as the host reads it.
inline int address_of(const int* cell)
{
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(cell));
}

// Bytes read from standard input and not yet consumed, as the host reads
// them: with what it handed over, where a reply ended.
inline int unread_input() { return static_cast<int>(console::input_pending()); }

// `asked` is about to be asked; it is asked again after each reply refused.
inline void asking(question asked) { write_asking(next_step(), static_cast<int>(asked)); }

// A reply has been read and stored in `cell`.
inline void reply_stored(const int* cell)
{
    write_stored(next_step(), address_of(cell), *cell, unread_input());
}

// A reply was not an integer, or not one that fits: the rest of its line was
// dropped, and the same question comes again.
inline void reply_refused() { write_refused(next_step(), unread_input()); }

// `cell` has been set from the value entered, before an instruction.
inline void set(const int* cell) { write_set(next_step(), address_of(cell), *cell); }

// c has read `before` at `cell` and stored `after` there.
inline void doubled(const int* cell, int before, int after)
{
    write_doubled(next_step(), address_of(cell), before, after);
}

// The result of instruction `instruction` (1 or 2), `value`, has been printed.
inline void printed(int instruction, int value) { write_printed(next_step(), instruction, value); }

} // namespace observation
