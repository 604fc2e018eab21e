#include "console.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>
#include <system_error>

namespace console {

namespace {

bool is_space(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

bool is_sign(char ch) { return ch == '+' || ch == '-'; }

// The longest text of an int: "-2147483648".
constexpr std::size_t max_int_length = 11;

} // namespace

// The rest of put(), for text that fills the buffer.
void writer::put_filling(std::string_view text)
{
    if (error_ != 0) {
        used_ = 0; // drop output after a failure
        return;
    }
    while (!text.empty()) {
        const std::size_t n = std::min(text.size(), capacity_ - used_);
        std::memcpy(buffer_ + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
        if (used_ == capacity_ && !flush())
            return;
    }
}

void writer::put_int(int value)
{
    if (capacity_ - used_ > max_int_length) {
        const auto result = std::to_chars(buffer_ + used_, buffer_ + used_ + max_int_length, value);
        used_ = static_cast<std::size_t>(result.ptr - buffer_);
        return;
    }
    char text[max_int_length];
    const auto result = std::to_chars(text, text + sizeof text, value);
    put({text, static_cast<std::size_t>(result.ptr - text)});
}

bool writer::flush()
{
    std::size_t done = 0;
    while (done < used_ && error_ == 0) {
        const transfer written = sink_->write(buffer_ + done, used_ - done);
        assert(written.count > 0 || written.error != 0);
        done += written.count;
        error_ = written.error;
    }
    used_ = 0;
    return error_ == 0;
}

// Refills the empty buffer, first flushing the tied writer if the source
// would make us wait. Returns false at end of input, on a read error, or when
// the tied writer has failed (nobody would see the next prompt).
bool reader::fill()
{
    if (at_end_)
        return false;
    if (tie_ != nullptr) {
        if (!source_->ready())
            tie_->flush();
        if (tie_->error() != 0)
            return false;
    }
    const transfer got = source_->read(buffer_, capacity_);
    if (got.count == 0) {
        at_end_ = true;
        error_ = got.error;
        return false;
    }
    begin_ = 0;
    end_ = got.count;
    return true;
}

// Consumes white space, refilling as needed. Returns false if input ended
// before anything else came.
bool reader::skip_space()
{
    for (;;) {
        while (begin_ < end_ && is_space(buffer_[begin_]))
            ++begin_;
        if (begin_ < end_)
            return true;
        if (!fill())
            return false;
    }
}

scan reader::read_int(int& value)
{
    if (tie_ != nullptr && tie_->error() != 0)
        return scan::end;
    if (!skip_space())
        return scan::end;

    const char* const first = buffer_ + begin_;
    const char* const last = buffer_ + end_;
    const char* const digits = first + (is_sign(*first) ? 1 : 0);
    if (digits == last)
        return read_int_across_fills(value);
    if (!is_digit(*digits))
        return reject_line();

    // from_chars takes a '-' but not a '+'.
    int parsed = 0;
    const auto [stop, ec] = std::from_chars(*first == '+' ? digits : first, last, parsed);
    if (stop == last) // the digits may go on in the next fill
        return read_int_across_fills(value);
    begin_ = static_cast<std::size_t>(stop - buffer_);
    if (ec != std::errc{})
        return reject_line();
    value = parsed;
    return scan::number;
}

// The slow path of read_int for a number that reaches the end of the buffer:
// consumes it byte by byte across fills, however long it is.
scan reader::read_int_across_fills(int& value)
{
    // The sign and the significant digits, up to a count that already makes
    // any number out of range; further digits are consumed but not kept.
    char text[1 + max_int_length];
    std::size_t length = 0;
    if (is_sign(buffer_[begin_])) {
        if (buffer_[begin_] == '-')
            text[length++] = '-';
        ++begin_;
    }
    const std::size_t sign_length = length;
    bool any_digit = false;
    while (begin_ < end_ || fill()) {
        const char ch = buffer_[begin_];
        if (!is_digit(ch))
            break;
        ++begin_;
        any_digit = true;
        if (ch == '0' && length == sign_length)
            continue; // a leading zero
        if (length < sizeof text)
            text[length++] = ch;
    }
    if (!any_digit)
        return reject_line();
    if (length == sign_length)
        text[length++] = '0';

    int parsed = 0;
    const auto [stop, ec] = std::from_chars(text, text + length, parsed);
    if (ec != std::errc{})
        return reject_line();
    value = parsed;
    return scan::number;
}

// Consumes input through the next line feed, however far away it is.
scan reader::reject_line()
{
    for (;;) {
        const void* line_end = std::memchr(buffer_ + begin_, '\n', end_ - begin_);
        if (line_end != nullptr) {
            begin_ = static_cast<std::size_t>(static_cast<const char*>(line_end) - buffer_) + 1;
            return scan::rejected;
        }
        begin_ = end_;
        if (!fill())
            return scan::end;
    }
}

} // namespace console
