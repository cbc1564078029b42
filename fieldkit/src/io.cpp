#include "fieldkit/io.hpp"

#include "fieldkit/platform.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace fieldkit {
namespace {

std::FILE* openUnbuffered(const char* name, const char* mode)
{
    std::FILE* fp = std::fopen(name, mode);
    if (fp)
        std::setvbuf(fp, nullptr, _IONBF, 0);
    return fp;
}

// A buffer of one block, left uninitialised: every byte is written before
// it is read, and zeroing it would touch 128 KiB for nothing, a cost that
// shows in runs over small files.
std::unique_ptr<std::uint8_t[]> newBlockBuffer()
{
    return std::make_unique_for_overwrite<std::uint8_t[]>(ioBlockBytes);
}

} // namespace

bool InputFile::open(const char* name)
{
    close();
    if (std::string_view(name) == standardStreamName) {
        attach(stdin, name);
        // A pipe must fail at its first seek; on some hosts seeking one
        // does not fail by itself.
        const auto id = platform::identifyDescriptor(0);
        seekable_ = id && id->regular;
        return true;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) {
        errno = EISDIR;
        return false;
    }
    std::FILE* fp = openUnbuffered(name, "rb");
    if (!fp)
        return false;
    attach(fp, name);
    return true;
}

void InputFile::attach(std::FILE* fp, const char* name)
{
    close();
    seekable_ = true;
    std::setvbuf(fp, nullptr, _IONBF, 0);
    fp_ = fp;
    name_ = name;
    buf_ = newBlockBuffer();
    pos_ = end_ = 0;
    atEnd_ = false;
}

void InputFile::close()
{
    if (fp_ && fp_ != stdin)
        std::fclose(fp_);
    fp_ = nullptr;
}

// Reads from the file into the buffer from end_ on, at most `limit` bytes in
// all, until the limit is reached or the file ends.
std::size_t InputFile::fill(std::size_t limit)
{
    std::size_t before = end_;
    while (!atEnd_ && end_ < limit) {
        std::size_t got = std::fread(buf_.get() + end_, 1, limit - end_, fp_);
        end_ += got;
        if (std::ferror(fp_))
            throw ReadFailure{name_};
        if (got == 0)
            atEnd_ = true;
    }
    return end_ - before;
}

bool InputFile::refill(std::size_t want)
{
    if (!fp_)
        return false;
    std::size_t kept = end_ - pos_;
    std::memmove(buf_.get(), buf_.get() + pos_, kept);
    pos_ = 0;
    end_ = kept;
    fill(ioBlockBytes);
    return end_ >= want;
}

std::size_t InputFile::read(void* dst, std::size_t n)
{
    auto* out = static_cast<std::uint8_t*>(dst);
    std::size_t done = 0;
    while (done < n) {
        if (pos_ == end_ && !refill(1))
            break;
        std::size_t take = std::min(n - done, end_ - pos_);
        std::memcpy(out + done, buf_.get() + pos_, take);
        pos_ += take;
        done += take;
    }
    return done;
}

std::span<const std::uint8_t> InputFile::readAt(std::uint64_t offset, std::size_t n)
{
    pos_ = end_ = 0;
    atEnd_ = true;
    if (!fp_)
        return {buf_.get(), end_};
    // Every seek is made and checked, even one to where the file already
    // is: a pipe must fail here rather than deliver rows in the wrong order.
    if (!seekable_)
        throw ReadFailure{name_};
    switch (platform::seekTo(fp_, offset)) {
    case platform::SeekOutcome::done:
        atEnd_ = false;
        fill(std::min(n, ioBlockBytes));
        break;
    case platform::SeekOutcome::beyondLimit:
        break;
    case platform::SeekOutcome::failed:
        throw ReadFailure{name_};
    }
    return {buf_.get(), end_};
}

OutputFile::~OutputFile()
{
    if (fp_)
        std::fclose(fp_);
}

bool OutputFile::open(const char* name)
{
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) {
        errno = EISDIR;
        return false;
    }
    fp_ = openUnbuffered(name, "wb");
    if (!fp_)
        return false;
    buf_ = newBlockBuffer();
    len_ = 0;
    return true;
}

void OutputFile::attach(std::FILE* fp, bool writeBackEarly)
{
    std::setvbuf(fp, nullptr, _IONBF, 0);
    fp_ = fp;
    buf_ = newBlockBuffer();
    len_ = 0;
    writeBackEarly_ = writeBackEarly;
    written_ = writtenBack_ = 0;
}

void OutputFile::written(std::size_t n)
{
    written_ += n;
    if (writeBackEarly_ && written_ - writtenBack_ >= writeBackBytes) {
        platform::startWriteBack(fp_, writtenBack_, written_ - writtenBack_);
        writtenBack_ = written_;
    }
}

void OutputFile::discardAll()
{
    discard_ = true;
    buf_ = newBlockBuffer();
    len_ = 0;
}

void OutputFile::flush()
{
    if (len_ == 0)
        return;
    std::size_t n = len_;
    len_ = 0;
    if (!discard_ && std::fwrite(buf_.get(), 1, n, fp_) != n)
        throw WriteFailure{};
    written(n);
}

void OutputFile::writeLarge(const void* src, std::size_t n)
{
    flush();
    if (n <= ioBlockBytes) {
        std::memcpy(buf_.get(), src, n);
        len_ = n;
    } else if (!discard_ && std::fwrite(src, 1, n, fp_) != n) {
        throw WriteFailure{};
    } else {
        written(n);
    }
}

bool OutputFile::close()
{
    if (!fp_)
        return true;
    bool ok = true;
    try {
        flush();
    } catch (const WriteFailure&) {
        ok = false;
    }
    if (std::fclose(fp_) != 0)
        ok = false;
    fp_ = nullptr;
    return ok;
}

} // namespace fieldkit
