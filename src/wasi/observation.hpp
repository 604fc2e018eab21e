// What the dialogue tells a host that shows it at work, step by step: each
// question asked, each reply stored or refused, B set from the value
// entered, each doubling by c, and each result printed. In the WebAssembly
// build, each call goes to a function the host provides, in the import
// module "raddoppio", in the order the program makes them; a host that
// shows nothing gives functions that do nothing (tools/wasi-run does).
//
// A reply stored or refused also tells where it ended in standard input:
// the bytes read from it and not yet consumed, so that the host, which
// counts the bytes it gave, can find a refused reply's own bytes. Addresses
// are those of the program's memory.
#pragma once

#include "standard_console.hpp"

#include <cstddef>

namespace observation {

// The dialogue's three questions; their numbers are the host's too.
enum class question { B = 0, K = 1, go_on = 2 };

namespace host {

extern "C" {

[[clang::import_module("raddoppio"), clang::import_name("asking")]] void
raddoppio_asking(int question);

[[clang::import_module("raddoppio"), clang::import_name("reply_stored")]] void
raddoppio_reply_stored(const int* cell, int value, std::size_t input_pending);

[[clang::import_module("raddoppio"), clang::import_name("reply_refused")]] void
raddoppio_reply_refused(std::size_t input_pending);

[[clang::import_module("raddoppio"), clang::import_name("set")]] void
raddoppio_set(const int* cell, int value);

[[clang::import_module("raddoppio"), clang::import_name("doubled")]] void
raddoppio_doubled(const int* cell, int before, int after);

[[clang::import_module("raddoppio"), clang::import_name("printed")]] void
raddoppio_printed(int instruction, int value);

} // extern "C"

} // namespace host

// `asked` is about to be asked; it is asked again after each reply refused.
inline void asking(question asked) { host::raddoppio_asking(static_cast<int>(asked)); }

// A reply has been read and stored in `cell`.
inline void reply_stored(const int* cell)
{
    host::raddoppio_reply_stored(cell, *cell, console::input_pending());
}

// A reply was not an integer, or not one that fits: the rest of its line was
// dropped, and the same question comes again.
inline void reply_refused() { host::raddoppio_reply_refused(console::input_pending()); }

// `cell` has been set from the value entered, before an instruction.
inline void set(const int* cell) { host::raddoppio_set(cell, *cell); }

// c has read `before` at `cell` and stored `after` there.
inline void doubled(const int* cell, int before, int after)
{
    host::raddoppio_doubled(cell, before, after);
}

// The result of instruction `instruction` (1 or 2), `value`, has been printed.
inline void printed(int instruction, int value) { host::raddoppio_printed(instruction, value); }

} // namespace observation
