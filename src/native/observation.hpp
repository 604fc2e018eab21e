// What the dialogue reports to a host that shows it at work, step by step:
// each question asked, each reply stored or refused, B set from the value
// entered, each doubling by c, and each result printed.
//
// A program that runs on its own has no such host: here every call is
// empty, and compiles to nothing. The WebAssembly build, whose page shows
// the steps, has its own header (src/wasi/observation.hpp) with the same
// calls; the build chooses the directory.
#pragma once

namespace observation {

// The dialogue's three questions.
enum class question { B, K, go_on };

// `asked` is about to be asked; it is asked again after each reply refused.
inline void asking(question /*asked*/) {}

// A reply has been read and stored in `cell`.
inline void reply_stored(const int* /*cell*/) {}

// A reply was not an integer, or not one that fits: the rest of its line was
// dropped, and the same question comes again.
inline void reply_refused() {}

// `cell` has been set from the value entered, before an instruction.
inline void set(const int* /*cell*/) {}

// c has read `before` at `cell` and stored `after` there.
inline void doubled(const int* /*cell*/, int /*before*/, int /*after*/) {}

// The result of instruction `instruction` (1 or 2), `value`, has been printed.
inline void printed(int /*instruction*/, int /*value*/) {}

} // namespace observation
