// Byte sources and sinks in memory, for driving the console module in tests
// and fuzz targets.
#pragma once

#include "console.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_streams {

// Serves `data` in reads of at most `piece` bytes. ready() is true unless
// the next read is one listed in `waits_before` (counted from 0).
class memory_source final : public console::byte_source {
public:
    explicit memory_source(std::string_view data, std::size_t piece = SIZE_MAX,
                           std::vector<std::size_t> waits_before = {})
        : data_(data), piece_(piece), waits_before_(std::move(waits_before))
    {}

    console::transfer read(char* buffer, std::size_t size) override
    {
        ++reads_;
        const std::size_t n = std::min({size, piece_, data_.size() - served_});
        std::memcpy(buffer, data_.data() + served_, n);
        served_ += n;
        return {n, 0};
    }

    bool ready() override
    {
        return std::find(waits_before_.begin(), waits_before_.end(), reads_) == waits_before_.end();
    }

    // Bytes handed out so far.
    std::size_t served() const { return served_; }
    // Calls of read() so far.
    std::size_t reads() const { return reads_; }

private:
    std::string_view data_;
    std::size_t piece_;
    std::vector<std::size_t> waits_before_;
    std::size_t served_ = 0;
    std::size_t reads_ = 0;
};

// Keeps what is written, taking at most `piece` bytes a call; the call
// numbered `fail_at` (counted from 0) fails with `error`.
class memory_sink final : public console::byte_sink {
public:
    explicit memory_sink(std::size_t piece = SIZE_MAX, std::size_t fail_at = SIZE_MAX,
                         int error = ENOSPC)
        : piece_(piece), fail_at_(fail_at), error_(error)
    {}

    console::transfer write(const char* data, std::size_t size) override
    {
        if (writes.size() == fail_at_) {
            writes.emplace_back();
            return {0, error_};
        }
        const std::size_t n = std::min(size, piece_);
        writes.emplace_back(data, n);
        text.append(data, n);
        return {n, 0};
    }

    std::string text;                // everything written
    std::vector<std::string> writes; // each call's bytes ("" for a failed call)

private:
    std::size_t piece_;
    std::size_t fail_at_;
    int error_;
};

} // namespace testing_streams
