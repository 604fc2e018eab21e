// The dialogue table in memory: the program's own dialogue code, with its
// standard streams bound to bytes, through buffers small enough to put every
// reply and every text across refills and flushes.

#include "dialogue_cases.hpp"
#include "memory_console.hpp"
#include "model.hpp"
#include "same_bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

using dialogue_cases::dialogue_case;

class in_memory : public ::testing::TestWithParam<dialogue_case> {};

TEST_P(in_memory, exact)
{
    const dialogue_case& c = GetParam();
    EXPECT_EQ(model::dialogue(c.input), c.output) << "the reference disagrees";
    struct sizes {
        std::size_t input_buffer;
        std::size_t output_buffer;
        std::size_t piece;
    };
    for (const sizes size :
         {sizes{65536, 65536, SIZE_MAX}, sizes{1, 1, 1}, sizes{3, 7, 2}, sizes{16, 5, SIZE_MAX}}) {
        SCOPED_TRACE("input buffer " + std::to_string(size.input_buffer) + ", output buffer " +
                     std::to_string(size.output_buffer) + ", reads of " +
                     std::to_string(size.piece));
        const memory_console::run run = memory_console::run_dialogue(
            c.input, size.input_buffer, size.output_buffer, size.piece);
        EXPECT_TRUE(testing_bytes::same_bytes(run.out, c.output));
        EXPECT_EQ(run.exit_status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(dialogue, in_memory, ::testing::ValuesIn(dialogue_cases::all()),
                         [](const ::testing::TestParamInfo<dialogue_case>& param) {
                             return param.param.name;
                         });

} // namespace
