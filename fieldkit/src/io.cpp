#include "fieldkit/io.hpp"

#include "fieldkit/platform.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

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

// The blocks written by the second thread, and what the two threads tell
// each other. The program fills one block while the thread writes the
// others in the order they were handed over; after a failed write the
// thread drops the rest, and the program learns of the failure at its next
// block.
struct OutputFile::Behind {
    static constexpr std::size_t blocks = 4;
    std::array<std::unique_ptr<std::uint8_t[]>, blocks> block;
    std::array<std::size_t, blocks> length{};
    std::mutex m;
    std::condition_variable changed;
    std::uint64_t handed = 0;   // blocks handed over to be written
    std::uint64_t finished = 0; // of them, those written or dropped
    bool ending = false;
    bool failed = false;
    std::thread thread;

    std::uint8_t* filling() { return block[handed % blocks].get(); }
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile()
{
    endBehind();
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
    block_ = newBlockBuffer();
    buf_ = block_.get();
    len_ = 0;
    return true;
}

void OutputFile::attach(std::FILE* fp, bool writeBackEarly)
{
    std::setvbuf(fp, nullptr, _IONBF, 0);
    fp_ = fp;
    block_ = newBlockBuffer();
    buf_ = block_.get();
    len_ = 0;
    writeBackEarly_ = writeBackEarly;
    written_ = writtenBack_ = 0;
    behindTried_ = false;
}

void OutputFile::written(std::size_t n)
{
    written_ += n;
    if (writeBackEarly_ && written_ - writtenBack_ >= writeBackBytes) {
        platform::startWriteBack(fp_, writtenBack_, written_ - writtenBack_);
        writtenBack_ = written_;
    }
}

bool OutputFile::writeOut(const std::uint8_t* src, std::size_t n)
{
    if (std::fwrite(src, 1, n, fp_) != n)
        return false;
    written(n);
    return true;
}

void OutputFile::discardAll()
{
    discard_ = true;
    block_ = newBlockBuffer();
    buf_ = block_.get();
    len_ = 0;
}

void OutputFile::startBehind()
{
    try {
        auto behind = std::make_unique<Behind>();
        for (auto& block : behind->block)
            block = std::make_unique_for_overwrite<std::uint8_t[]>(behindBlockBytes);
        behind->thread = std::thread([this, &b = *behind] { writeHanded(b); });
        behind_ = std::move(behind);
        buf_ = behind_->filling();
        capacity_ = behindBlockBytes;
    } catch (const std::exception&) {
        // No thread could start, or no memory was left for its blocks: the
        // blocks are written in line, as for a small output.
    }
}

void OutputFile::writeHanded(Behind& b)
{
    std::unique_lock lock(b.m);
    for (;;) {
        b.changed.wait(lock, [&] { return b.finished < b.handed || b.ending; });
        if (b.finished == b.handed)
            return;
        const std::size_t slot = b.finished % Behind::blocks;
        const bool drop = b.failed;
        lock.unlock();
        const bool ok = drop || writeOut(b.block[slot].get(), b.length[slot]);
        lock.lock();
        b.failed = b.failed || !ok;
        ++b.finished;
        b.changed.notify_all();
    }
}

bool OutputFile::endBehind()
{
    if (!behind_)
        return true;
    Behind& b = *behind_;
    {
        std::lock_guard lock(b.m);
        b.ending = true;
    }
    b.changed.notify_all();
    b.thread.join();
    const bool ok = !b.failed;
    behind_.reset();
    buf_ = block_.get();
    capacity_ = ioBlockBytes;
    return ok;
}

void OutputFile::flush()
{
    if (len_ == 0)
        return;
    std::size_t n = len_;
    len_ = 0;
    if (discard_)
        return;
    if (!behind_) {
        if (!writeOut(buf_, n))
            throw WriteFailure{};
        if (written_ >= writeBehindBytes && !behindTried_) {
            behindTried_ = true;
            startBehind();
        }
        return;
    }
    bool failed = false;
    {
        Behind& b = *behind_;
        std::unique_lock lock(b.m);
        b.length[b.handed % Behind::blocks] = n;
        ++b.handed;
        b.changed.notify_all();
        b.changed.wait(lock, [&] { return b.handed - b.finished < Behind::blocks; });
        buf_ = b.filling();
        failed = b.failed;
    }
    if (failed)
        throw WriteFailure{};
}

void OutputFile::writeLarge(const void* src, std::size_t n)
{
    flush();
    const auto* from = static_cast<const std::uint8_t*>(src);
    if (n > capacity_ && !behind_ && !discard_) {
        if (!writeOut(from, n))
            throw WriteFailure{};
        return;
    }
    // In blocks, behind what was handed over before.
    for (std::size_t left = n; left > 0;) {
        const std::size_t k = std::min(left, ioBlockBytes);
        std::memcpy(claim(k), from, k);
        from += k;
        left -= k;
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
    if (!endBehind())
        ok = false;
    if (std::fclose(fp_) != 0)
        ok = false;
    fp_ = nullptr;
    return ok;
}

} // namespace fieldkit
