#include "fieldkit/platform.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fieldkit::platform {
namespace {

// Six letters or digits that differ from call to call and from process to
// process, for the names of temporary files.
std::string randomLetters()
{
    static std::uint64_t state = 0;
    if (state == 0) {
        int local = 0;
        state = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                reinterpret_cast<std::uintptr_t>(&local) ^ 0x9E3779B97F4A7C15u;
    }
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (int i = 0; i < 6; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        s += alphabet[(state >> 33) % (sizeof alphabet - 1)];
    }
    return s;
}

// "<directory>/.<program>-<letters>.tmp": hidden, named after the program
// that made it, and never ending like a grid or a field file.
std::string temporaryName(const std::string& directory, const std::string& program)
{
    std::string name = "." + program + "-" + randomLetters() + ".tmp";
    if (directory.empty())
        return name;
    const char last = directory.back();
    return directory + (last == '/' || last == '\\' ? "" : "/") + name;
}

// How many names to try before giving up on a directory full of them.
constexpr int temporaryAttempts = 100;

} // namespace

#ifdef _WIN32

namespace {

std::wstring wide(const char* s)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.pop_back(); // the terminating zero
    return w;
}

// The console handler runs on a thread of its own: the name it deletes is
// guarded by this lock, which the main thread holds while it creates,
// renames or removes the temporary file.
SRWLOCK recordLock = SRWLOCK_INIT;
std::wstring recorded;

class RecordGuard {
public:
    RecordGuard() { AcquireSRWLockExclusive(&recordLock); }
    ~RecordGuard() { ReleaseSRWLockExclusive(&recordLock); }
    RecordGuard(const RecordGuard&) = delete;
    RecordGuard& operator=(const RecordGuard&) = delete;
};

// A file that exists but whose index cannot be had (a device, a pipe, a
// file this user may not even examine): never the same as another, and
// regular unless it is a device or a directory.
FileIdentity unknownFile(bool regular)
{
    FileIdentity id;
    id.known = false;
    id.regular = regular;
    id.links = 1;
    return id;
}

std::optional<FileIdentity> identifyHandle(HANDLE h)
{
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    if (GetFileType(h) != FILE_TYPE_DISK)
        return unknownFile(false);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return unknownFile(true);
    FileIdentity id;
    id.volume = info.dwVolumeSerialNumber;
    id.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    id.links = info.nNumberOfLinks;
    id.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return id;
}

BOOL WINAPI onConsoleEvent(DWORD)
{
    AcquireSRWLockExclusive(&recordLock);
    if (!recorded.empty())
        DeleteFileW(recorded.c_str()); // it was opened to allow this
    // The lock stays taken: the default handler ends the process next, and
    // the main thread must not rename the file in between.
    return FALSE;
}

} // namespace

void prepareStandardStreams()
{
    // Bytes are the same on every host: no CR is added before LF, none
    // taken away, and a 0x1A byte does not end standard input.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

SeekOutcome seekTo(std::FILE* fp, std::uint64_t offset)
{
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max()))
        return SeekOutcome::beyondLimit;
    if (_fseeki64(fp, static_cast<__int64>(offset), SEEK_SET) == 0)
        return SeekOutcome::done;
    return errno == EINVAL ? SeekOutcome::beyondLimit : SeekOutcome::failed;
}

std::optional<FileIdentity> identifyFile(const char* name)
{
    const std::wstring w = wide(name);
    HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Only a name that does not exist is a new name.
        const DWORD attributes = GetFileAttributesW(w.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return std::nullopt;
        return unknownFile((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
    }
    auto id = identifyHandle(h);
    CloseHandle(h);
    return id;
}

std::optional<FileIdentity> identifyDescriptor(int fd)
{
    return identifyHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

std::string linkTarget(const char* name)
{
    HANDLE h = CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return name;
    std::wstring path(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(
        h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    if (n == 0 || n >= path.size())
        return name;
    path.resize(n);
    // "\\?\C:\..." is "C:\..."; "\\?\UNC\server\..." is "\\server\...".
    if (path.starts_with(L"\\\\?\\UNC\\"))
        path = L"\\\\" + path.substr(8);
    else if (path.starts_with(L"\\\\?\\"))
        path = path.substr(4);
    const int bytes = WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return name;
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, narrow.data(), bytes, nullptr, nullptr);
    narrow.pop_back(); // the terminating zero
    // A name the narrow code page cannot spell is left as it was given.
    return wide(narrow.c_str()) == path ? narrow : std::string(name);
}

bool canWrite(const char* name)
{
    HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

TemporaryOutcome createTemporaryFile(
    const std::string& directory, const std::string& program, std::string& path, std::FILE*& fp)
{
    RecordGuard guard;
    for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
        path = temporaryName(directory, program);
        recorded = wide(path.c_str());
        // Sharing deletion lets the console handler delete the file while
        // it is open.
        HANDLE h = CreateFileW(recorded.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            recorded.clear();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? TemporaryOutcome::directoryRefuses
                                                                                : TemporaryOutcome::failed;
        }
        const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
        fp = fd < 0 ? nullptr : _fdopen(fd, "wb");
        if (!fp) {
            if (fd < 0)
                CloseHandle(h);
            else
                _close(fd);
            DeleteFileW(recorded.c_str());
            recorded.clear();
            return TemporaryOutcome::failed;
        }
        return TemporaryOutcome::created;
    }
    return TemporaryOutcome::failed;
}

// A Windows file has no permission bits beyond read-only, which a file the
// user may write does not carry.
void copyPermissions(const char*, std::FILE*) {}

bool replaceFile(const std::string& temporary, const std::string& target)
{
    RecordGuard guard;
    const std::wstring from = wide(temporary.c_str());
    const std::wstring to = wide(target.c_str());
    // Another program that holds the old file open (a virus scanner, an
    // indexer) keeps it from being replaced for a moment: retry briefly.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            recorded.clear();
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)
            break;
        Sleep(50);
    }
    return false;
}

void removeTemporaryFile(const std::string& temporary)
{
    RecordGuard guard;
    DeleteFileW(wide(temporary.c_str()).c_str());
    recorded.clear();
}

void installInterruptHandlers()
{
    static bool installed = false;
    if (!installed)
        SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    installed = true;
}

namespace {

// Descriptor operations under their names on this host.
int duplicate(int fd) { return _dup(fd); }
bool duplicateTo(int fd, int to) { return _dup2(fd, to) == 0; }
void closeDescriptor(int fd) { _close(fd); }
std::FILE* binaryStreamOn(int fd) { return _fdopen(fd, "wb"); }

} // namespace

#else

namespace {

// The signals that end a run early, and the temporary file's name for their
// handler. The name is set and cleared only while these signals are
// blocked, so the handler never sees it half written.
constexpr int interruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
std::string recordedStorage;
const char* volatile recorded = nullptr;

class BlockedSignals {
public:
    BlockedSignals()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : interruptSignals)
            sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~BlockedSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

private:
    sigset_t previous_;
};

void record(const std::string& path)
{
    recordedStorage = path;
    recorded = recordedStorage.c_str();
}

void forget() { recorded = nullptr; }

extern "C" void onInterrupt(int signal)
{
    if (const char* name = recorded)
        unlink(name);
    // Ends the process by the same signal, as if it had not been caught:
    // the signal is blocked while this handler runs and arrives on return.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity id;
    id.volume = static_cast<std::uint64_t>(st.st_dev);
    id.index = static_cast<std::uint64_t>(st.st_ino);
    id.links = static_cast<std::uint64_t>(st.st_nlink);
    id.regular = S_ISREG(st.st_mode);
    struct stat null;
    id.nullDevice = S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 && null.st_rdev == st.st_rdev;
    return id;
}

void reserveDescriptor(int fd)
{
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return;
    const int got = open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
    if (got >= 0 && got != fd) {
        dup2(got, fd);
        close(got);
    }
}

} // namespace

void prepareStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd)
        reserveDescriptor(fd);
}

SeekOutcome seekTo(std::FILE* fp, std::uint64_t offset)
{
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return SeekOutcome::beyondLimit;
    if (fseeko(fp, static_cast<off_t>(offset), SEEK_SET) == 0)
        return SeekOutcome::done;
    // EINVAL: past the largest file the file system holds; a pipe gives
    // ESPIPE, a device error EIO.
    return errno == EINVAL || errno == EOVERFLOW ? SeekOutcome::beyondLimit : SeekOutcome::failed;
}

std::optional<FileIdentity> identifyFile(const char* name)
{
    struct stat st;
    if (stat(name, &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

std::optional<FileIdentity> identifyDescriptor(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

std::string linkTarget(const char* name)
{
    namespace fs = std::filesystem;
    fs::path p(name);
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        const fs::path next = fs::read_symlink(p, ec);
        if (ec)
            break;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p.string();
}

bool canWrite(const char* name) { return faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) == 0; }

TemporaryOutcome createTemporaryFile(
    const std::string& directory, const std::string& program, std::string& path, std::FILE*& fp)
{
    BlockedSignals blocked;
    for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
        path = temporaryName(directory, program);
        record(path);
        // Mode 0666 less the umask: the mode any new output gets.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            forget();
            if (error == EEXIST)
                continue;
            return error == EACCES || error == EPERM || error == EROFS ? TemporaryOutcome::directoryRefuses
                                                                       : TemporaryOutcome::failed;
        }
        fp = fdopen(fd, "wb");
        if (!fp) {
            close(fd);
            unlink(path.c_str());
            forget();
            return TemporaryOutcome::failed;
        }
        return TemporaryOutcome::created;
    }
    return TemporaryOutcome::failed;
}

void copyPermissions(const char* existing, std::FILE* temporary)
{
    struct stat st;
    if (stat(existing, &st) != 0)
        return;
    const int fd = fileno(temporary);
    // The owner first: a change of owner clears the set-user-ID bits that
    // the mode then restores. Only a privileged user may give a file away;
    // the group is kept where the user belongs to it.
    if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // The file stays the user's own, as any file the user writes.
    }
    fchmod(fd, st.st_mode & 07777);
}

bool replaceFile(const std::string& temporary, const std::string& target)
{
    BlockedSignals blocked;
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        return false;
    forget();
    return true;
}

void removeTemporaryFile(const std::string& temporary)
{
    BlockedSignals blocked;
    unlink(temporary.c_str());
    forget();
}

void installInterruptHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (int s : interruptSignals)
        sigaddset(&action.sa_mask, s);
    for (int s : interruptSignals) {
        struct sigaction previous {};
        // A signal ignored from the start (nohup, a shell's background job)
        // stays ignored.
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(s, &action, nullptr);
    }
}

namespace {

// Descriptor operations under their names on this host.
int duplicate(int fd) { return dup(fd); }
bool duplicateTo(int fd, int to) { return dup2(fd, to) == to; }
void closeDescriptor(int fd) { close(fd); }
std::FILE* binaryStreamOn(int fd) { return fdopen(fd, "wb"); }

} // namespace

#endif

Diversion divertStandardOutput()
{
    std::fflush(stdout);
    Diversion d;
    d.saved = duplicate(1);
    const int data = duplicate(1);
    if (d.saved < 0 || data < 0 || !duplicateTo(2, 1) || !(d.data = binaryStreamOn(data))) {
        if (data >= 0)
            closeDescriptor(data);
        restoreStandardOutput(d);
    }
    return d;
}

void restoreStandardOutput(Diversion& d)
{
    if (d.saved < 0)
        return;
    std::fflush(stdout);
    duplicateTo(d.saved, 1);
    closeDescriptor(d.saved);
    d = {};
}

bool fileNamesIgnoreCase()
{
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

bool processorHasAvx2()
{
#if defined(__GNUC__) && defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace fieldkit::platform
