// The log of the steps the dialogue reports (observation.hpp), and where it
// is, told to the host as the program starts.
#include "observation.hpp"

namespace observation {

step_log logged;

namespace {

extern "C" {

// The log is at `log`: see step_log.
[[clang::import_module("raddoppio"), clang::import_name("log")]] void raddoppio_log(step_log* log);

} // extern "C"

// Run before main, as the program starts: the log's header says how it is
// laid out, for the host to check against its own reading of it.
[[gnu::constructor]] void tell_host_of_log()
{
    logged.capacity = log_capacity;
    logged.step_size = log_step_size;
    raddoppio_log(&logged);
}

} // namespace

} // namespace observation
