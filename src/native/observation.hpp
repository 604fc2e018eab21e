// What the dialogue tells a host that shows it at work, step by step: each
// doubling by c, each reply stored and each reply refused.
//
// A program that runs on its own has no such host: here every call is
// empty, and compiles to nothing. The WebAssembly build, whose page shows
// the steps, has its own header (src/wasi/observation.hpp) with the same
// calls; the build chooses the directory.
#pragma once

namespace observation {

// c has read `before` at `cell` and stored `after` there.
inline void doubled(const int* /*cell*/, int /*before*/, int /*after*/) {}

// A reply has been read and stored in `cell`.
inline void reply_stored(const int* /*cell*/) {}

// A reply was not an integer, or not one that fits: the rest of its line was
// dropped, and the same question comes again.
inline void reply_refused() {}

} // namespace observation
