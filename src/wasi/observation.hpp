// What the dialogue tells a host that shows it at work, step by step: each
// doubling by c, each reply stored and each reply refused. In the
// WebAssembly build, each call goes to a function the host provides, in the
// import module "raddoppio"; a host that shows nothing gives functions that
// do nothing (tools/wasi-run does).
//
// Besides what happened, each call tells where it happened in the program's
// streams, so that the host can place it between the bytes it gave and got:
// the bytes of standard input read and not yet consumed, and the bytes
// printed and not yet written out. Addresses are those of the program's
// memory.
#pragma once

#include "standard_console.hpp"

#include <cstddef>

namespace observation {

namespace host {

extern "C" {

[[clang::import_module("raddoppio"), clang::import_name("doubled")]] void
raddoppio_doubled(const int* cell, int before, int after, std::size_t output_pending);

[[clang::import_module("raddoppio"), clang::import_name("reply_stored")]] void
raddoppio_reply_stored(const int* cell, int value, std::size_t input_pending,
                       std::size_t output_pending);

[[clang::import_module("raddoppio"), clang::import_name("reply_refused")]] void
raddoppio_reply_refused(std::size_t input_pending, std::size_t output_pending);

} // extern "C"

} // namespace host

// c has read `before` at `cell` and stored `after` there.
inline void doubled(const int* cell, int before, int after)
{
    host::raddoppio_doubled(cell, before, after, console::output_pending());
}

// A reply has been read and stored in `cell`.
inline void reply_stored(const int* cell)
{
    host::raddoppio_reply_stored(cell, *cell, console::input_pending(), console::output_pending());
}

// A reply was not an integer, or not one that fits: the rest of its line was
// dropped, and the same question comes again.
inline void reply_refused()
{
    host::raddoppio_reply_refused(console::input_pending(), console::output_pending());
}

} // namespace observation
