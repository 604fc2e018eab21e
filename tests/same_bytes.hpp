// Compares outputs that may be large without asking GoogleTest for a diff,
// which for two strings of a megabyte can take tens of gigabytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace testing_bytes {

// Success when `actual` equals `expected`; otherwise both sizes, the first
// differing offset and a few bytes of each from there, and both in full
// when they are short.
inline ::testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const auto differs =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first;
    const auto offset = static_cast<std::size_t>(differs - actual.begin());
    constexpr std::size_t excerpt = 40;
    auto failure = ::testing::AssertionFailure();
    failure << "got " << actual.size() << " bytes, expected " << expected.size()
            << "; they first differ at offset " << offset << ": got "
            << ::testing::PrintToString(std::string(actual.substr(offset, excerpt)))
            << ", expected "
            << ::testing::PrintToString(std::string(expected.substr(offset, excerpt)));
    constexpr std::size_t short_text = 512;
    if (actual.size() <= short_text && expected.size() <= short_text)
        failure << "\n  got:      " << ::testing::PrintToString(std::string(actual))
                << "\n  expected: " << ::testing::PrintToString(std::string(expected));
    return failure;
}

} // namespace testing_bytes
