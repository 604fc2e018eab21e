// Buffered console input and output over byte sources and sinks.
//
// The reader takes decimal integers from a stream of bytes the way a person
// types them at a prompt; the writer collects text and hands it on in large
// pieces. Both work on caller-provided buffers and never allocate, so memory
// stays bounded whatever the input. Sources and sinks are small interfaces,
// so tests and fuzz targets can drive the same code with bytes in memory.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace console {

// What one read or write did.
struct transfer {
    std::size_t count; // bytes moved; for a read, 0 means end of input
    int error;         // 0, or the system's code for why nothing was moved
};

// Where input bytes come from.
class byte_source {
public:
    // Stores up to `size` (> 0) bytes at `buffer`. Returns how many, 0 at end
    // of input, or a failure with its non-zero error code and no bytes.
    virtual transfer read(char* buffer, std::size_t size) = 0;
    // Whether a read would return at once instead of waiting for input.
    virtual bool ready() = 0;

protected:
    constexpr byte_source() = default;
    constexpr byte_source(const byte_source&) = default;
    constexpr byte_source& operator=(const byte_source&) = default;
    ~byte_source() = default;
};

// Where output bytes go.
class byte_sink {
public:
    // Writes up to `size` (> 0) bytes from `data`. Returns how many were
    // written, at least one but possibly fewer than `size`, or a failure with
    // its non-zero error code and no bytes.
    virtual transfer write(const char* data, std::size_t size) = 0;

protected:
    constexpr byte_sink() = default;
    constexpr byte_sink(const byte_sink&) = default;
    constexpr byte_sink& operator=(const byte_sink&) = default;
    ~byte_sink() = default;
};

// Collects output in a buffer and writes it to a sink when the buffer is
// full or when flushed. The first failed write is remembered; from then on
// output is dropped and flush() reports failure.
class writer {
public:
    constexpr writer(byte_sink& sink, char* buffer, std::size_t capacity)
        : sink_(&sink), buffer_(buffer), capacity_(capacity)
    {}

    // Appends `text`, writing out each time the buffer fills.
    void put(std::string_view text)
    {
        if (text.size() < capacity_ - used_) { // the common case, kept inline
            std::memcpy(buffer_ + used_, text.data(), text.size());
            used_ += text.size();
            return;
        }
        put_filling(text);
    }
    // Appends `value` in decimal, with a leading '-' when negative.
    void put_int(int value);
    // Writes out everything buffered, resuming after partial writes.
    // Returns false if this or an earlier write failed.
    bool flush();

    // The error code of the first failed write, or 0.
    int error() const { return error_; }
    // Bytes put and not yet written to the sink.
    std::size_t buffered() const { return used_; }

private:
    void put_filling(std::string_view text);

    byte_sink* sink_;
    char* buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    int error_ = 0;
};

// What a read of an integer found.
enum class scan {
    number,   // a value was stored
    rejected, // no integer, or one out of range; the rest of its line was skipped
    end,      // end of input, a read error, or the tied writer has failed
};

// Reads decimal integers from a source through a buffer.
//
// White space (blank, tab, line feed, vertical tab, form feed, carriage
// return) before a number is skipped. An optional sign and the decimal digits
// after it form the number; the first byte that cannot continue it is left
// for the next read. Before the reader waits for more input it flushes its
// tied writer, so that a prompt is seen in full before its answer is awaited.
class reader {
public:
    constexpr reader(byte_source& source, char* buffer, std::size_t capacity, writer* tie)
        : source_(&source), buffer_(buffer), capacity_(capacity), tie_(tie)
    {}

    // Reads one integer into `value`. When the text found there is not an
    // integer that fits in an int, `value` is untouched, the rest of that
    // line is skipped through its line feed, and the result is `rejected`.
    // Returns `end`, storing nothing, at end of input (even while skipping a
    // line), on a read error (see error()) or once the tied writer has failed.
    scan read_int(int& value);

    // The error code of a failed read, or 0.
    int error() const { return error_; }
    // Bytes read from the source and not yet consumed.
    std::size_t buffered() const { return end_ - begin_; }

private:
    bool fill();
    bool skip_space();
    scan read_int_across_fills(int& value);
    scan reject_line();

    byte_source* source_;
    char* buffer_;
    std::size_t capacity_;
    writer* tie_;
    std::size_t begin_ = 0; // the unconsumed bytes are buffer_[begin_, end_)
    std::size_t end_ = 0;
    bool at_end_ = false;
    int error_ = 0;
};

} // namespace console
