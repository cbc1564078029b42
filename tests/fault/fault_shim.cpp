// Fault-injection library for the program tests (Linux with glibc), loaded
// into a program with LD_PRELOAD. It stands between the program and the C
// library's file calls and makes one chosen call fail, so that a test can
// check what the program does when a disk fills up or a read fails.
//
//   FIELDKIT_FAULT_KIND   open, read, write, seek, flush, close, rename,
//                         chmod, chown, stat, dir, getcwd, unlink or alloc:
//                         the kind of call to fail (the calls of each kind
//                         are defined at the end of this file)
//   FIELDKIT_FAULT_CALL   N: the Nth call of that kind fails, counting from 1
//   FIELDKIT_FAULT_ERRNO  EIO (the default), ENOSPC, EACCES or ENOMEM: its
//                         error
//   FIELDKIT_FAULT_SHORT  1: the write instead writes half its bytes; fwrite
//                         then reports ENOSPC, as it does on a full disk
//   FIELDKIT_FAULT_SIGNAL N: no call fails; instead signal N is sent to the
//                         process at the commit point, as FIELDKIT_FAULT_AT
//                         says: "before-rename" (when the program checks for
//                         pending signals before its rename) or
//                         "after-rename" (when the rename has replaced the
//                         output)
//   FIELDKIT_FAULT_LOG    a file that receives one line per counted call,
//                         "<kind> <r|w> <file>" (the file is open for reading
//                         only, or for writing; its name without directory,
//                         stdin or stdout), with " fault" on the failed one.
//                         An allocation names the interposed call it is made
//                         in, "<kind>:<file>", or "-" outside any.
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
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// The C library's own allocator, for the allocations made while the next
// definitions of the allocation calls are looked up.
// NOLINTBEGIN(bugprone-reserved-identifier): these are the C library's names.
extern "C" {
void* __libc_malloc(std::size_t n);
void* __libc_calloc(std::size_t count, std::size_t n);
void* __libc_realloc(void* p, std::size_t n);
void* __libc_memalign(std::size_t alignment, std::size_t n);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

enum class Kind { open, read, write, seek, flush, close, rename, chmod, chown, stat, dir, getcwd, unlink, alloc };

constexpr std::array<std::string_view, 14> kindNames = {"open", "read", "write", "seek", "flush", "close", "rename",
    "chmod", "chown", "stat", "dir", "getcwd", "unlink", "alloc"};

constexpr std::array<std::pair<std::string_view, int>, 4> errorNames = {
    {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"ENOMEM", ENOMEM}}};

// The fault to inject, from the environment.
struct Plan {
    int kind = -1; // index into kindNames; -1: count only
    long call = 0;
    int error = EIO;
    bool shortWrite = false;
    int signal = 0;
    bool signalAfterRename = false;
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
    if (const char* signal = std::getenv("FIELDKIT_FAULT_SIGNAL"))
        result.signal = static_cast<int>(std::strtol(signal, nullptr, 10));
    const char* at = std::getenv("FIELDKIT_FAULT_AT");
    result.signalAfterRename = at && std::string_view(at) == "after-rename";
    return result;
}

// Read once the environment is there: a sanitizer's runtime allocates
// before the C library has set it up. `ready` says whether it has been read.
const Plan& plan(bool* ready = nullptr)
{
    static Plan p;
    static bool done = false;
    if (!done && environ != nullptr) {
        p = readPlan();
        done = true;
    }
    if (ready)
        *ready = done;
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

// The file a call works on: its name without directory ("-" for none), or
// stdin and stdout for the standard streams.
struct FileName {
    std::array<char, 96> text{};
    explicit FileName(const char* path)
    {
        const char* slash = path ? std::strrchr(path, '/') : nullptr;
        const char* base = !path || !*path ? "-" : slash && slash[1] ? slash + 1 : path;
        std::snprintf(text.data(), text.size(), "%.95s", base);
    }
    explicit FileName(int fd)
    {
        if (fd == STDIN_FILENO || fd == STDOUT_FILENO) {
            std::snprintf(text.data(), text.size(), "%s", fd == STDIN_FILENO ? "stdin" : "stdout");
            return;
        }
        std::array<char, 32> link{};
        std::snprintf(link.data(), link.size(), "/proc/self/fd/%d", fd);
        std::array<char, 4096> path{};
        const ssize_t n = readlink(link.data(), path.data(), path.size() - 1);
        *this = FileName(n > 0 ? path.data() : nullptr);
    }
    explicit FileName(std::FILE* fp) : FileName(fp ? fileno(fp) : -1) {}
};

// The interposed call in progress, which an allocation made inside it (by
// fopen, opendir, ...) is logged with: its failure shows as that call's.
// One per thread: a call in progress on a program's second thread (which
// writes a large output) says nothing of the calls of the first.
struct Context {
    int depth = 0;
    std::array<char, 128> text{};
};
// Initial-exec, at a fixed place from the thread pointer: the library is
// loaded at the start, and the dynamic loader's own allocations come here,
// where a lookup through the loader, which may allocate, would recurse.
thread_local Context context __attribute__((tls_model("initial-exec")));

class InCall {
public:
    InCall(Kind kind, const FileName& name)
    {
        if (context.depth++ == 0)
            std::snprintf(context.text.data(), context.text.size(), "%s:%.95s",
                kindNames[static_cast<int>(kind)].data(), name.text.data());
    }
    ~InCall() { --context.depth; }
    InCall(const InCall&) = delete;
    InCall& operator=(const InCall&) = delete;
};

void logCall(Kind kind, char access, const char* name, bool fault)
{
    const char* path = std::getenv("FIELDKIT_FAULT_LOG");
    if (!path)
        return;
    static const int fd = REAL(open)(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::array<char, 256> line{};
    const int n = std::snprintf(line.data(), line.size(), "%s %c %s%s\n", kindNames[static_cast<int>(kind)].data(),
        access, name, fault ? " fault" : "");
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
bool strikes(Kind kind, char access, const FileName& name)
{
    // Calls made inside an interposed call, or before there is an
    // environment to plan by (a sanitizer's start), are not counted; nor are
    // allocations on a thread other than the first: the program's second
    // thread, which writes a large output, allocates nothing, while a
    // sanitizer's runtime allocates there as the thread starts, at a moment
    // that varies with the first thread's work.
    bool ready = false;
    plan(&ready);
    if ((context.depth > 0 && kind != Kind::alloc) || !ready || (kind == Kind::alloc && gettid() != getpid()))
        return false;
    static std::array<std::atomic<long>, kindNames.size()> counts{};
    const long n = ++counts[static_cast<int>(kind)];
    const bool fault = plan().kind == static_cast<int>(kind) && plan().call == n && plan().signal == 0;
    logCall(kind, access, name.text.data(), fault);
    if (fault)
        errno = plan().error;
    return fault;
}

bool strikesFd(Kind kind, int fd) { return !onStandardError(fd) && strikes(kind, accessOf(fd), FileName(fd)); }

bool strikesStream(Kind kind, std::FILE* fp)
{
    return !onStandardError(fp) && strikes(kind, accessOf(fp), FileName(fp));
}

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

// Sends the planned signal to the process at a point of the commit.
void signalAt(bool afterRename)
{
    if (plan().signal != 0 && plan().signalAfterRename == afterRename)
        kill(getpid(), plan().signal);
}

// Runs a call the program made on `name`, which counts as `kind`, failing it
// with `failed` when it is the one to fail.
template <typename Real, typename Result>
auto pass(Kind kind, char access, const FileName& name, Result failed, Real real)
{
    if (strikes(kind, access, name))
        return static_cast<decltype(real())>(failed);
    const InCall in(kind, name);
    return real();
}

// The next definition of an allocation call, looked up once. The lookup may
// itself allocate: meanwhile the C library's own allocator serves.
bool resolvingAllocator = false;
#define NEXT_ALLOCATOR(f, own)                                                                                         \
    ([] {                                                                                                              \
        static decltype(&(f)) real = nullptr;                                                                          \
        if (!real && !resolvingAllocator) {                                                                            \
            resolvingAllocator = true;                                                                                 \
            real = reinterpret_cast<decltype(&(f))>(dlsym(RTLD_NEXT, #f));                                             \
            resolvingAllocator = false;                                                                                \
        }                                                                                                              \
        return real ? real : (own);                                                                                    \
    }())

// The interposed calls, by kind, each family with one body. The names are
// those the programs call on a 64-bit glibc host (nm -D shows them), with the
// 64-bit stream calls a build with 64-bit file offsets makes instead, and
// the calls a temporary file is made, settled and renamed with.

template <typename F, typename... A>
int openFd(F* real, const char* path, int flags, mode_t mode, A... dirAndPath)
{
    return pass(Kind::open, accessOfFlags(flags), FileName(path), -1, [&] { return real(dirAndPath..., flags, mode); });
}

template <typename F>
std::FILE* openStream(F* real, const char* path, const char* mode)
{
    return pass(Kind::open, accessOfMode(mode), FileName(path), nullptr, [&] { return real(path, mode); });
}

template <typename F>
std::size_t readItems(F* real, void* data, std::size_t size, std::size_t count, std::FILE* fp)
{
    if (!strikesStream(Kind::read, fp)) {
        const InCall in(Kind::read, FileName(fp));
        return real(data, size, count, fp);
    }
    setError(fp);
    return 0;
}

template <typename F>
std::size_t writeItems(F* real, const void* data, std::size_t size, std::size_t count, std::FILE* fp)
{
    if (!strikesStream(Kind::write, fp)) {
        const InCall in(Kind::write, FileName(fp));
        return real(data, size, count, fp);
    }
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
int renameFile(F* real, const char* from, A... arguments)
{
    if (strikes(Kind::rename, 'w', FileName(from)))
        return -1;
    const int result = real(arguments...);
    if (result == 0)
        signalAt(true);
    return result;
}

template <typename F, typename... A>
int statPath(F* real, const char* path, A... arguments)
{
    return pass(Kind::stat, 'r', FileName(path), -1, [&] { return real(arguments...); });
}

// An allocation: counted and failed as "alloc", named after the call it is
// made in.
template <typename Real>
auto allocate(Real real)
{
    const bool inCall = context.depth > 0;
    const char* where = inCall ? context.text.data() : "-";
    if (strikes(Kind::alloc, '-', FileName(where)))
        return static_cast<decltype(real())>(nullptr);
    return real();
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
    return pass(Kind::open, accessOfMode(mode), FileName(fd), nullptr, [&] { return REAL(fdopen)(fd, mode); });
}
// The mode argument is there only with O_CREAT or O_TMPFILE.
int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = needsMode(flags) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return openFd(REAL(open), path, flags, mode, path);
}
int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = needsMode(flags) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return openFd(REAL(openat), path, flags, mode, dir, path);
}
int mkstemp(char* pattern)
{
    return pass(Kind::open, 'w', FileName(pattern), -1, [&] { return REAL(mkstemp)(pattern); });
}
int mkostemp(char* pattern, int flags)
{
    return pass(Kind::open, 'w', FileName(pattern), -1, [&] { return REAL(mkostemp)(pattern, flags); });
}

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
    if (!strikesStream(Kind::flush, fp)) {
        const InCall in(Kind::flush, FileName(fp));
        return REAL(fflush)(fp);
    }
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
    const FileName name(fp);
    if (!strikesStream(Kind::close, fp)) {
        const InCall in(Kind::close, name);
        return REAL(fclose)(fp);
    }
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

int rename(const char* from, const char* to) noexcept { return renameFile(REAL(rename), from, from, to); }
int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept
{
    return renameFile(REAL(renameat), from, fromDir, from, toDir, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept
{
    return renameFile(REAL(renameat2), from, fromDir, from, toDir, to, flags);
}

int fchmod(int fd, mode_t mode) noexcept
{
    return strikes(Kind::chmod, 'w', FileName(fd)) ? -1 : REAL(fchmod)(fd, mode);
}
int fchmodat(int dir, const char* path, mode_t mode, int flags) noexcept
{
    return strikes(Kind::chmod, 'w', FileName(path)) ? -1 : REAL(fchmodat)(dir, path, mode, flags);
}
int fchown(int fd, uid_t owner, gid_t group) noexcept
{
    return strikes(Kind::chown, 'w', FileName(fd)) ? -1 : REAL(fchown)(fd, owner, group);
}
int fchownat(int dir, const char* path, uid_t owner, gid_t group, int flags) noexcept
{
    return strikes(Kind::chown, 'w', FileName(path)) ? -1 : REAL(fchownat)(dir, path, owner, group, flags);
}

int stat(const char* path, struct stat* st) noexcept { return statPath(REAL(stat), path, path, st); }
int stat64(const char* path, struct stat64* st) noexcept { return statPath(REAL(stat64), path, path, st); }
int lstat(const char* path, struct stat* st) noexcept { return statPath(REAL(lstat), path, path, st); }
int lstat64(const char* path, struct stat64* st) noexcept { return statPath(REAL(lstat64), path, path, st); }
int fstatat(int dir, const char* path, struct stat* st, int flags) noexcept
{
    return statPath(REAL(fstatat), path, dir, path, st, flags);
}
int fstatat64(int dir, const char* path, struct stat64* st, int flags) noexcept
{
    return statPath(REAL(fstatat64), path, dir, path, st, flags);
}

DIR* opendir(const char* path)
{
    return pass(Kind::dir, 'r', FileName(path), nullptr, [&] { return REAL(opendir)(path); });
}
dirent* readdir(DIR* dir)
{
    return pass(Kind::dir, 'r', FileName(dirfd(dir)), nullptr, [&] { return REAL(readdir)(dir); });
}
dirent64* readdir64(DIR* dir)
{
    return pass(Kind::dir, 'r', FileName(dirfd(dir)), nullptr, [&] { return REAL(readdir64)(dir); });
}

char* getcwd(char* buffer, std::size_t size) noexcept
{
    return pass(Kind::getcwd, 'r', FileName("."), nullptr, [&] { return REAL(getcwd)(buffer, size); });
}

int unlink(const char* path) noexcept { return strikes(Kind::unlink, 'w', FileName(path)) ? -1 : REAL(unlink)(path); }
int unlinkat(int dir, const char* path, int flags) noexcept
{
    return strikes(Kind::unlink, 'w', FileName(path)) ? -1 : REAL(unlinkat)(dir, path, flags);
}

// The program's check for signals pending just before its rename.
int sigpending(sigset_t* set) noexcept
{
    signalAt(false);
    return REAL(sigpending)(set);
}

// The allocation calls pass on to the next definition, the C library's or a
// sanitizer's own.
void* malloc(std::size_t n)
{
    return allocate([&] { return NEXT_ALLOCATOR(malloc, __libc_malloc)(n); });
}
void* calloc(std::size_t count, std::size_t n)
{
    return allocate([&] { return NEXT_ALLOCATOR(calloc, __libc_calloc)(count, n); });
}
void* realloc(void* p, std::size_t n)
{
    return allocate([&] { return NEXT_ALLOCATOR(realloc, __libc_realloc)(p, n); });
}
void* aligned_alloc(std::size_t alignment, std::size_t n)
{
    return allocate([&] { return NEXT_ALLOCATOR(aligned_alloc, __libc_memalign)(alignment, n); });
}

} // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
