// The log of the steps the dialogue tells (observation.hpp), and where it
// is, told to the host as the program starts.
#include "observation.hpp"

namespace observation {

step_log steps_told;

namespace {

extern "C" {

// The log is at `log`: see step_log.
[[clang::import_module("raddoppio"), clang::import_name("log")]] void raddoppio_log(step_log* log);

} // extern "C"

// Run before main, as the program starts.
[[gnu::constructor]] void tell_host_of_log()
{
    steps_told.size = step_log::capacity;
    raddoppio_log(&steps_told);
}

} // namespace

} // namespace observation
