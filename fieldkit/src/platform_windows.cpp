// The platform layer on Windows.
#include "fieldkit/platform.hpp"

#include "platform_host.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <iterator>
#include <limits>
#include <windows.h>

namespace fieldkit::platform {

namespace {

// The C error number that says what a Windows error says, for the reason a
// message gives.
int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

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

// The temporary files being written (a run's output and one written beside
// it) and the names they replace. The console handler runs on a thread of
// its own: the names it deletes are guarded by this lock, which the main
// thread holds while it creates, renames or removes a temporary file.
struct Temporary {
    std::wstring recorded; // empty: none
    std::wstring target;
};
SRWLOCK recordLock = SRWLOCK_INIT;
Temporary temporaries[2];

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
    for (const Temporary& t : temporaries)
        if (!t.recorded.empty())
            DeleteFileW(t.recorded.c_str()); // it was opened to allow this
    // The lock stays taken: the default handler ends the process next, and
    // the main thread must not rename the file in between.
    return FALSE;
}

} // namespace

void prepareStandardStreams()
{
    // Bytes are the same on every host: no CR is added before LF, none is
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

Lookup identifyFile(const char* name, FileIdentity& id)
{
    const std::wstring w = wide(name);
    HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Only a name that does not exist is a new name.
        const DWORD attributes = GetFileAttributesW(w.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return Lookup::absent;
            errno = errnoOf(error);
            return Lookup::failed;
        }
        id = unknownFile((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
        return Lookup::found;
    }
    const auto handleId = identifyHandle(h);
    CloseHandle(h);
    if (!handleId)
        return Lookup::failed;
    id = *handleId;
    return Lookup::found;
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

// The C library's tmpfile makes its file in the root of the drive, which
// an ordinary user may not write: this one is made in the user's directory
// for temporary files, and deleted when closed ("D").
std::FILE* scratchFile()
{
    wchar_t directory[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, directory);
    if (n == 0 || n > MAX_PATH || GetTempFileNameW(directory, L"fk", 0, path) == 0)
        return nullptr;
    std::FILE* fp = _wfopen(path, L"w+bTD");
    if (!fp)
        DeleteFileW(path);
    return fp;
}

// Whether a new file may be made there is known only by trying; a
// directory is taken to allow it, and a run that is refused writes in place.
bool directoryTakesNewFiles(const char* directory)
{
    const DWORD attributes = GetFileAttributesW(wide(directory).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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
    const std::string& target, const std::string& program, const FileIdentity*, std::FILE*& fp)
{
    RecordGuard guard;
    Temporary* slot = std::find_if(
        std::begin(temporaries), std::end(temporaries), [](const Temporary& t) { return t.recorded.empty(); });
    if (slot == std::end(temporaries)) {
        errno = EMFILE;
        return TemporaryOutcome::failed;
    }
    std::wstring& recorded = slot->recorded;
    slot->target = wide(target.c_str());
    std::string directory = std::filesystem::path(target).parent_path().string();
    if (!directory.empty() && directory.back() != '/' && directory.back() != '\\')
        directory += '/';
    for (int attempt = 0; attempt < host::temporaryAttempts; ++attempt) {
        recorded = wide((directory + host::temporaryName(program)).c_str());
        // Sharing deletion lets the console handler delete the file while
        // it is open.
        HANDLE h = CreateFileW(recorded.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            recorded.clear();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            errno = errnoOf(error);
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

namespace {

// Renames a temporary file over its target. Another program that holds the
// old file open (a virus scanner, an indexer) keeps it from being replaced
// for a moment: retry briefly.
bool renameOver(Temporary& t)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExW(t.recorded.c_str(), t.target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            t.recorded.clear();
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)
            break;
        Sleep(50);
    }
    return false;
}

} // namespace

// A Windows file has no permission bits beyond read-only, which a file the
// user may write does not carry: a temporary file is renamed as it is.
std::size_t commitTemporaryFiles()
{
    RecordGuard guard;
    std::size_t committed = 0;
    for (Temporary& t : temporaries) {
        if (t.recorded.empty())
            continue;
        if (!renameOver(t))
            break;
        ++committed;
    }
    return committed;
}

void removeTemporaryFiles()
{
    RecordGuard guard;
    for (Temporary& t : temporaries) {
        if (!t.recorded.empty())
            DeleteFileW(t.recorded.c_str());
        t.recorded.clear();
    }
}

// Windows writes a renamed file back as any other: nothing to start early.
void startWriteBack(std::FILE*, std::uint64_t, std::uint64_t) {}

void installInterruptHandlers()
{
    static bool installed = false;
    if (!installed)
        SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    installed = true;
}

// File names match without regard to letter case here: no other spelling
// can be a different file.
bool otherSpellings(const char*, std::vector<std::string>&) { return true; }

int host::duplicate(int fd) { return _dup(fd); }
bool host::duplicateTo(int fd, int to) { return _dup2(fd, to) == 0; }
void host::closeDescriptor(int fd) { _close(fd); }
std::FILE* host::binaryStreamOn(int fd) { return _fdopen(fd, "wb"); }

} // namespace fieldkit::platform
