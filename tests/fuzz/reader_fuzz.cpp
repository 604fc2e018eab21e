// libFuzzer target: the console reader on arbitrary bytes.

#include "checks.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// libFuzzer takes a crash as a finding, so a failed check prints its message and then aborts; when
// the properties hold, it returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string failure =
        fuzz_checks::check_reader({reinterpret_cast<const char*>(data), size});
    if (!failure.empty()) {
        std::fprintf(stderr, "reader: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
