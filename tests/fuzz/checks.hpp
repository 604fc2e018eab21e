// Properties the fuzz targets check on arbitrary bytes. Each returns an empty
// string when they hold, or says what went wrong.
#pragma once

#include <string>
#include <string_view>

namespace fuzz_checks {

// The reader, with buffer and read sizes taken from the first byte, finds in
// the rest what the reference reading finds: the same results, the same
// values, and the same place to go on from, so that it never consumes past
// the line end of a refused reply.
std::string check_reader(std::string_view data);

// A whole dialogue on the bytes after the first, with buffer and read sizes
// taken from the first, prints exactly what the reference dialogue prints,
// made only of the program's own texts and result lines, and ends with
// status 0.
std::string check_dialogue(std::string_view data);

} // namespace fuzz_checks
