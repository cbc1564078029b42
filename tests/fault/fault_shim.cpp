// Fault-injection library for the program tests (Linux with glibc), loaded
// into a program with LD_PRELOAD. It stands between the program and the C
// library's file calls and makes one chosen call fail, so that a test can
// check what the program does when a disk fills up or a read fails.
//
//   FIELDKIT_FAULT_KIND   open, read, write, seek, flush, close or rename: the
//                         kind of call to fail (the calls of each kind are
//                         defined at the end of this file)
//   FIELDKIT_FAULT_CALL   N: the Nth call of that kind fails, counting from 1
//   FIELDKIT_FAULT_ERRNO  EIO (the default), ENOSPC or EACCES: its error
//   FIELDKIT_FAULT_SHORT  1: the write instead writes half its bytes; fwrite
//                         then reports ENOSPC, as it does on a full disk
//   FIELDKIT_FAULT_LOG    a file that receives one line per counted call,
//                         "<kind> <r|w>" (the file is open for reading only,
//                         or for writing), with " fault" on the failed one
//
// Which calls count: every call of an interposed function the program makes,
// except those on the standard error stream, whose failure would only hide
// the messages a test reads. Calls on standard output count, so that its
// failures are injected too. The dynamic loader's own file calls and the
// calls the C library makes inside fopen, fread, ... never pass through here,
// so a run of a program makes the same calls every time and the Nth call of a
// clean run is the Nth call of a faulty one up to the fault.
//
// A failed fread, fwrite or fflush also sets the stream's error indicator,
// as the C library does, so that ferror() tells the failure from the end of
// the file; a failed fflush drops the buffered bytes, which a real failure
// loses too.
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace {

enum class Kind { open, read, write, seek, flush, close, rename };

constexpr std::array<std::string_view, 7> kindNames = {"open", "read", "write", "seek", "flush", "close", "rename"};

constexpr std::array<std::pair<std::string_view, int>, 3> errorNames = {
    {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EACCES", EACCES}}};

// The fault to inject, from the environment.
struct Plan {
    int kind = -1; // index into kindNames; -1: count only
    long call = 0;
    int error = EIO;
    bool shortWrite = false;
};

Plan readPlan()
{
    Plan result;
    const char* kind = std::getenv("FIELDKIT_FAULT_KIND");
    const char* call = std::getenv("FIELDKIT_FAULT_CALL");
    const char* error = std::getenv("FIELDKIT_FAULT_ERRNO");
    const char* shortWrite = std::getenv("FIELDKIT_FAULT_SHORT");
    for (std::size_t i = 0; kind && i < kindNames.size(); ++i)
        if (kindNames[i] == kind)
            result.kind = static_cast<int>(i);
    if (call)
        result.call = std::strtol(call, nullptr, 10);
    for (const auto& [name, value] : errorNames)
        if (error && name == error)
            result.error = value;
    result.shortWrite = shortWrite && std::string_view(shortWrite) == "1";
    return result;
}

const Plan& plan()
{
    static const Plan p = readPlan();
    return p;
}

// The C library's own definition of an interposed function, looked up once.
template <typename F>
F* next(F*, const char* name)
{
    return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}
#define REAL(f)                                                                                                        \
    ([] {                                                                                                              \
        static auto* const real = next(f, #f);                                                                         \
        return real;                                                                                                   \
    }())

void logCall(Kind kind, char access, bool fault)
{
    const char* path = std::getenv("FIELDKIT_FAULT_LOG");
    if (!path)
        return;
    static const int fd = REAL(open)(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::array<char, 32> line{};
    const int n = std::snprintf(
        line.data(), line.size(), "%s %c%s\n", kindNames[static_cast<int>(kind)].data(), access, fault ? " fault" : "");
    if (REAL(write)(fd, line.data(), static_cast<std::size_t>(n)) != n)
        return;
}

char accessOf(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY ? 'r' : 'w';
}

char accessOf(std::FILE* fp) { return fp ? accessOf(fileno(fp)) : 'w'; }

char accessOfFlags(int flags) { return (flags & O_ACCMODE) == O_RDONLY ? 'r' : 'w'; }

char accessOfMode(const char* mode) { return mode[0] == 'r' && !std::strchr(mode, '+') ? 'r' : 'w'; }

bool onStandardError(int fd) { return fd == STDERR_FILENO; }

bool onStandardError(std::FILE* fp) { return fp && fileno(fp) == STDERR_FILENO; }

// Counts a call; true if it is the one to fail (errno is then set).
bool strikes(Kind kind, char access)
{
    static std::array<std::atomic<long>, kindNames.size()> counts{};
    const long n = ++counts[static_cast<int>(kind)];
    const bool fault = plan().kind == static_cast<int>(kind) && plan().call == n;
    logCall(kind, access, fault);
    if (fault)
        errno = plan().error;
    return fault;
}

bool strikesFd(Kind kind, int fd) { return !onStandardError(fd) && strikes(kind, accessOf(fd)); }

bool strikesStream(Kind kind, std::FILE* fp) { return !onStandardError(fp) && strikes(kind, accessOf(fp)); }

void setError(std::FILE* fp)
{
    if (fp)
        fp->_flags |= _IO_ERR_SEEN;
}

bool needsMode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

// Writes the first half of a short write: the number of bytes written, or
// -1 when even half is nothing.
ssize_t writeHalf(int fd, const void* data, std::size_t n)
{
    if (n / 2 == 0) {
        errno = ENOSPC;
        return -1;
    }
    return REAL(write)(fd, data, n / 2);
}

// The interposed calls, by kind, each family with one body. The names are
// those the programs call on a 64-bit glibc host (nm -D shows them), with the
// 64-bit stream calls a build with 64-bit file offsets makes instead, and
// the calls a temporary file is made and renamed with.

template <typename F, typename... A>
int openFd(F* real, int flags, mode_t mode, A... pathAndDir)
{
    return strikes(Kind::open, accessOfFlags(flags)) ? -1 : real(pathAndDir..., flags, mode);
}

template <typename F>
std::FILE* openStream(F* real, const char* path, const char* mode)
{
    return strikes(Kind::open, accessOfMode(mode)) ? nullptr : real(path, mode);
}

template <typename F>
std::size_t readItems(F* real, void* data, std::size_t size, std::size_t count, std::FILE* fp)
{
    if (!strikesStream(Kind::read, fp))
        return real(data, size, count, fp);
    setError(fp);
    return 0;
}

template <typename F>
std::size_t writeItems(F* real, const void* data, std::size_t size, std::size_t count, std::FILE* fp)
{
    if (!strikesStream(Kind::write, fp))
        return real(data, size, count, fp);
    std::size_t written = 0;
    if (plan().shortWrite) {
        written = real(data, size, count / 2, fp);
        errno = ENOSPC;
    }
    setError(fp);
    return written;
}

template <typename F, typename Offset>
int seekStream(F* real, std::FILE* fp, Offset offset, int whence)
{
    return strikesStream(Kind::seek, fp) ? -1 : real(fp, offset, whence);
}

template <typename F, typename Offset>
Offset seekFd(F* real, int fd, Offset offset, int whence)
{
    return strikesFd(Kind::seek, fd) ? -1 : real(fd, offset, whence);
}

template <typename F, typename... A>
int renameFile(F* real, A... names)
{
    return strikes(Kind::rename, 'w') ? -1 : real(names...);
}

} // namespace

// The definitions name their parameters as this file does, not as the C
// library's headers do.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

std::FILE* fopen(const char* path, const char* mode) { return openStream(REAL(fopen), path, mode); }
std::FILE* fopen64(const char* path, const char* mode) { return openStream(REAL(fopen64), path, mode); }
std::FILE* fdopen(int fd, const char* mode)
{
    return strikes(Kind::open, accessOfMode(mode)) ? nullptr : REAL(fdopen)(fd, mode);
}
// The mode argument is there only with O_CREAT or O_TMPFILE.
int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = needsMode(flags) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return openFd(REAL(open), flags, mode, path);
}
int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = needsMode(flags) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return openFd(REAL(openat), flags, mode, dir, path);
}
int mkstemp(char* pattern) { return strikes(Kind::open, 'w') ? -1 : REAL(mkstemp)(pattern); }
int mkostemp(char* pattern, int flags) { return strikes(Kind::open, 'w') ? -1 : REAL(mkostemp)(pattern, flags); }

ssize_t read(int fd, void* data, std::size_t n) { return strikesFd(Kind::read, fd) ? -1 : REAL(read)(fd, data, n); }
std::size_t fread(void* data, std::size_t size, std::size_t count, std::FILE* fp)
{
    return readItems(REAL(fread), data, size, count, fp);
}
std::size_t fread_unlocked(void* data, std::size_t size, std::size_t count, std::FILE* fp)
{
    return readItems(REAL(fread_unlocked), data, size, count, fp);
}

ssize_t write(int fd, const void* data, std::size_t n)
{
    if (!strikesFd(Kind::write, fd))
        return REAL(write)(fd, data, n);
    return plan().shortWrite ? writeHalf(fd, data, n) : -1;
}
std::size_t fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* fp)
{
    return writeItems(REAL(fwrite), data, size, count, fp);
}
std::size_t fwrite_unlocked(const void* data, std::size_t size, std::size_t count, std::FILE* fp)
{
    return writeItems(REAL(fwrite_unlocked), data, size, count, fp);
}

int fseek(std::FILE* fp, long offset, int whence) { return seekStream(REAL(fseek), fp, offset, whence); }
int fseeko(std::FILE* fp, off_t offset, int whence) { return seekStream(REAL(fseeko), fp, offset, whence); }
int fseeko64(std::FILE* fp, off64_t offset, int whence) { return seekStream(REAL(fseeko64), fp, offset, whence); }
off_t lseek(int fd, off_t offset, int whence) noexcept { return seekFd(REAL(lseek), fd, offset, whence); }
off64_t lseek64(int fd, off64_t offset, int whence) noexcept { return seekFd(REAL(lseek64), fd, offset, whence); }

int fflush(std::FILE* fp)
{
    if (!strikesStream(Kind::flush, fp))
        return REAL(fflush)(fp);
    if (fp)
        __fpurge(fp);
    setError(fp);
    return EOF;
}
int fsync(int fd) { return strikesFd(Kind::flush, fd) ? -1 : REAL(fsync)(fd); }
int fdatasync(int fd) { return strikesFd(Kind::flush, fd) ? -1 : REAL(fdatasync)(fd); }

// A failed close closes the file all the same, as close(2) does.
int fclose(std::FILE* fp)
{
    if (!strikesStream(Kind::close, fp))
        return REAL(fclose)(fp);
    const int error = errno;
    REAL(fclose)(fp);
    errno = error;
    return EOF;
}
int close(int fd)
{
    if (!strikesFd(Kind::close, fd))
        return REAL(close)(fd);
    const int error = errno;
    REAL(close)(fd);
    errno = error;
    return -1;
}

int rename(const char* from, const char* to) noexcept { return renameFile(REAL(rename), from, to); }
int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept
{
    return renameFile(REAL(renameat), fromDir, from, toDir, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept
{
    return renameFile(REAL(renameat2), fromDir, from, toDir, to, flags);
}

} // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
