// Buffered byte-stream files: the one I/O layer of every program.
//
// Both classes move data in large blocks through a buffer of their own and
// leave the C library's stream unbuffered, so each byte is copied once and
// a system call moves a whole block. Per-item work happens in inline code
// over the buffer (see the traversals in field.hpp), never through a call
// per byte into the C library.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace fieldkit {

// The file name that stands for standard input, or standard output.
inline constexpr const char* standardStreamName = "-";

// 128 KiB: large enough that system-call overhead stops mattering, small
// enough to stay in cache.
inline constexpr std::size_t ioBlockBytes = std::size_t{128} * 1024;

// Raised when an input cannot be read (a device error, a seek the file
// does not allow). The tool frame catches it, reports "Cannot read" with
// the file's name and ends the run: a read error never passes for the end
// of the file.
struct ReadFailure {
    std::string name; // the file's name as it was opened
};

class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() { close(); }

    // Opens a file for reading as raw bytes; a directory cannot be opened.
    // "-" is standard input, read as raw bytes too.
    bool open(const char* name);
    // Reads a stream opened elsewhere from its start, closing it at the end;
    // `name` is the name its read failures are reported under.
    void attach(std::FILE* fp, const char* name);
    void close();
    const std::string& name() const { return name_; }

    // Reads up to n bytes at the current position; returns how many arrived.
    std::size_t read(void* dst, std::size_t n);

    // One byte, or -1 at the end of the file.
    int getByte()
    {
        if (pos_ == end_ && !refill(1))
            return -1;
        return buf_[pos_++];
    }

    // The bytes buffered at the current position, at least `want` of them
    // unless the file ends first (want <= ioBlockBytes).
    std::span<const std::uint8_t> buffered(std::size_t want)
    {
        if (end_ - pos_ < want)
            refill(want);
        return {buf_.get() + pos_, end_ - pos_};
    }
    void consume(std::size_t n) { pos_ += n; }

    // Reads up to n bytes (n <= ioBlockBytes) from an absolute offset into the
    // buffer and returns those that arrived. An offset past the end of the
    // file, or beyond what the host can seek to, delivers nothing; a seek
    // the file refuses (a pipe) is a read failure.
    std::span<const std::uint8_t> readAt(std::uint64_t offset, std::size_t n);

private:
    bool refill(std::size_t want);
    std::size_t fill(std::size_t limit);

    std::FILE* fp_ = nullptr;
    std::string name_;
    std::unique_ptr<std::uint8_t[]> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool seekable_ = true; // false: standard input that is no regular file
};

// A file renamed over an existing one is written to disk at the rename, and
// the run waits for it there; started every 8 MiB while the data is written,
// that write-back runs beside the conversion instead.
inline constexpr std::size_t writeBackBytes = std::size_t{8} * 1024 * 1024;

// An output that grows past this many bytes is written by a second thread
// while the program fills its next blocks, so that the conversion and the
// system's copying of the data into the file overlap; a smaller one is
// written in line. Below about this size the thread and its fresh blocks
// cost more than the overlap gains.
inline constexpr std::size_t writeBehindBytes = std::size_t{8} * 1024 * 1024;
// The blocks the second thread writes: large, so that the two threads seldom
// wait for each other, as every wait costs a wake-up of the other.
inline constexpr std::size_t behindBlockBytes = std::size_t{1} * 1024 * 1024;

// Raised when the output cannot take more bytes (disk full, device error).
// The tool frame catches it, reports "Cannot write" and ends the run, so a
// conversion stops at once instead of producing output nobody can store.
struct WriteFailure {};

class OutputFile {
public:
    OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates the file, or empties it if it exists.
    bool open(const char* name);
    // Writes to a stream opened elsewhere, closing it at the end. With
    // `writeBackEarly`, the file system is told to start writing each
    // finished stretch to disk at once (see writeBackBytes).
    void attach(std::FILE* fp, bool writeBackEarly = false);
    // Takes every byte and keeps none: the output of a check.
    void discardAll();
    // Flushes and closes; false if a write or the close failed.
    bool close();
    bool isOpen() const { return fp_ != nullptr; }

    void write(const void* src, std::size_t n)
    {
        if (n <= capacity_ - len_) {
            std::memcpy(buf_ + len_, src, n);
            len_ += n;
        } else {
            writeLarge(src, n);
        }
    }

    // Room for n bytes (n <= ioBlockBytes) that the caller fills at once.
    std::uint8_t* claim(std::size_t n)
    {
        assert(n <= ioBlockBytes);
        if (n > capacity_ - len_)
            flush();
        std::uint8_t* at = buf_ + len_;
        len_ += n;
        return at;
    }

    // Writes what n input items at `in` become, straight into the buffer, at
    // most a block at a time: fill(const uint8_t* in, uint8_t* out, size_t k)
    // turns k items of inBytes each into k items of outBytes each. Returns n.
    template <class Fill>
    std::size_t writeItems(
        const std::uint8_t* in, std::size_t n, std::size_t inBytes, std::size_t outBytes, Fill&& fill)
    {
        const std::size_t perBlock = ioBlockBytes / std::max<std::size_t>(outBytes, 1);
        for (std::size_t left = n; left > 0;) {
            const std::size_t k = std::min(left, perBlock);
            fill(in, claim(k * outBytes), k);
            in += k * inBytes;
            left -= k;
        }
        return n;
    }

private:
    struct Behind;

    void flush();
    void writeLarge(const void* src, std::size_t n);
    // Writes n bytes to the file; false when they could not all be written.
    bool writeOut(const std::uint8_t* src, std::size_t n);
    void startBehind();
    // The second thread: writes the blocks handed over, in order, until the
    // run ends.
    void writeHanded(Behind& b);
    // Waits for the second thread to write what it was handed, and ends it;
    // false when a write failed.
    bool endBehind();

    void written(std::size_t n);

    std::FILE* fp_ = nullptr;
    bool discard_ = false;
    std::unique_ptr<std::uint8_t[]> block_; // the block written in line
    std::uint8_t* buf_ = nullptr;           // the block being filled
    std::size_t len_ = 0;
    std::size_t capacity_ = ioBlockBytes; // of buf_
    std::unique_ptr<Behind> behind_;
    bool behindTried_ = false; // once only: a thread that cannot start now will not later
    bool writeBackEarly_ = false;
    std::uint64_t written_ = 0;     // bytes handed to the file
    std::uint64_t writtenBack_ = 0; // of them, those whose write-back was started
};

} // namespace fieldkit
