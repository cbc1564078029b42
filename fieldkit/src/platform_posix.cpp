// The platform layer on POSIX hosts.
#include "fieldkit/platform.hpp"

#include "platform_host.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fieldkit::platform {
namespace {

// The signals that end a process and can be caught, after each of which the
// temporary file must go; a run meets them from the terminal, from kill,
// from a broken pipe, a timer or a CPU limit. SIGXFSZ is not among them: it
// is ignored, so that a file grown beyond the size limit fails to be written.
constexpr int interruptSignals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO};

sigset_t interruptSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : interruptSignals)
        sigaddset(&set, s);
    return set;
}

extern "C" void onInterrupt(int signal);

// Whether the signal ends the program: its handler is this program's, or
// the default. One a host process handles itself (a fuzzer's timer) does not.
bool endsProgram(int s)
{
    struct sigaction current {};
    return sigaction(s, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           (current.sa_handler == onInterrupt || current.sa_handler == SIG_DFL);
}

// Holds the interrupt signals back while it lives: a signal that arrives
// meanwhile stays pending and is delivered when it ends, unless keep() was
// called.
class BlockedSignals {
public:
    BlockedSignals()
    {
        const sigset_t set = interruptSet();
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~BlockedSignals()
    {
        if (!kept_)
            sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

    // Whether one of the signals that end the program is pending.
    static bool anyPending()
    {
        sigset_t pending;
        if (sigpending(&pending) != 0)
            return false;
        return std::any_of(std::begin(interruptSignals), std::end(interruptSignals),
            [&](int s) { return sigismember(&pending, s) == 1 && endsProgram(s); });
    }
    // The signals stay blocked for the rest of the run.
    void keep() { kept_ = true; }

private:
    sigset_t previous_;
    bool kept_ = false;
};

// The temporary files being written: a run's output and one written beside
// it. Each holds the directory it lies in, open, so that its name and the
// target's stay short however long the target's path is; its name there;
// what it gets before the rename. The handler reads the directory and the
// name, which are set and cleared only while the interrupt signals are
// blocked, so it never sees them half written.
struct Temporary {
    int directory = -1;
    char name[96] = {};
    volatile sig_atomic_t recorded = 0;
    bool replaces = false; // an existing file, whose permissions it takes
    FileIdentity replaced;
    std::string target; // the name it is renamed to, in the same directory
};
Temporary temporaries[2];

void record(Temporary& t, const std::string& name)
{
    std::strncpy(t.name, name.c_str(), sizeof t.name - 1);
    t.recorded = 1;
}

void forget(Temporary& t)
{
    t.recorded = 0;
    if (t.directory >= 0)
        close(t.directory);
    t.directory = -1;
}

extern "C" void onInterrupt(int signal)
{
    for (const Temporary& t : temporaries)
        if (t.recorded)
            unlinkat(t.directory, t.name, 0);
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
    id.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
    id.owner = static_cast<std::uint32_t>(st.st_uid);
    id.group = static_cast<std::uint32_t>(st.st_gid);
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

// Opens a directory for use as the base of relative names; searching it is
// all that is needed, which a directory that may not be listed allows too.
int openDirectory(const std::string& path)
{
#if defined(O_PATH)
    constexpr int how = O_PATH;
#elif defined(O_SEARCH)
    constexpr int how = O_SEARCH;
#else
    constexpr int how = O_RDONLY;
#endif
    return open(path.empty() ? "." : path.c_str(), how | O_DIRECTORY | O_CLOEXEC);
}

// The mode a new file gets: 0666 less the umask.
mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Gives the closed temporary file the replaced file's owner and permission
// bits, or a new file's mode. The owner first: a change of owner clears the
// set-user-ID bits that the mode then restores. Only a privileged user may
// give a file away, and the group only to one the user belongs to: where
// that is refused, the file stays the user's own, as any file the user
// writes; any other failure is a failure to write it.
bool settlePermissions(const Temporary& t)
{
    const int dir = t.directory;
    const char* name = t.name;
    if (!t.replaces)
        return fchmodat(dir, name, newFileMode(), 0) == 0;
    const FileIdentity& old = t.replaced;
    if (fchownat(dir, name, old.owner, old.group, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != EPERM)
            return false;
        if (fchownat(dir, name, static_cast<uid_t>(-1), old.group, AT_SYMLINK_NOFOLLOW) != 0 && errno != EPERM)
            return false;
    }
    return fchmodat(dir, name, old.permissions, 0) == 0;
}

void removeEach()
{
    for (Temporary& t : temporaries) {
        if (t.recorded)
            unlinkat(t.directory, t.name, 0);
        forget(t);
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

Lookup identifyFile(const char* name, FileIdentity& id)
{
    struct stat st;
    if (stat(name, &st) != 0)
        return errno == ENOENT ? Lookup::absent : Lookup::failed;
    id = identityOf(st);
    return Lookup::found;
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

std::FILE* scratchFile() { return std::tmpfile(); }

bool directoryTakesNewFiles(const char* directory)
{
    return faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) == 0;
}

TemporaryOutcome createTemporaryFile(
    const std::string& target, const std::string& program, const FileIdentity* replaced, std::FILE*& fp)
{
    BlockedSignals blocked;
    Temporary* slot = std::find_if(
        std::begin(temporaries), std::end(temporaries), [](const Temporary& t) { return t.directory < 0; });
    if (slot == std::end(temporaries)) {
        errno = EMFILE;
        return TemporaryOutcome::failed;
    }
    Temporary& t = *slot;
    const std::filesystem::path path(target);
    t.directory = openDirectory(path.parent_path().string());
    if (t.directory < 0)
        return errno == EACCES ? TemporaryOutcome::directoryRefuses : TemporaryOutcome::failed;
    t.target = path.filename().string();
    t.replaces = replaced != nullptr;
    if (replaced)
        t.replaced = *replaced;
    for (int attempt = 0; attempt < host::temporaryAttempts; ++attempt) {
        record(t, host::temporaryName(program));
        // Owner only while the data is written: another user who opened it
        // now would keep reading whatever it becomes.
        const int fd = openat(t.directory, t.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            t.recorded = 0;
            if (error == EEXIST)
                continue;
            forget(t);
            errno = error;
            return error == EACCES || error == EPERM || error == EROFS ? TemporaryOutcome::directoryRefuses
                                                                       : TemporaryOutcome::failed;
        }
        fp = fdopen(fd, "wb");
        if (!fp) {
            const int error = errno;
            close(fd);
            unlinkat(t.directory, t.name, 0);
            forget(t);
            errno = error;
            return TemporaryOutcome::failed;
        }
        return TemporaryOutcome::created;
    }
    forget(t);
    return TemporaryOutcome::failed;
}

namespace {

// How a temporary file was put in place of its target.
enum class Placed { failed, renamed, exchanged };

// Puts a temporary file in place. When a later one may still fail, an
// existing target is exchanged with it where the system can: the old file
// then lives on under the temporary name until every file is in place, so
// that a failure can put it back.
Placed place(const Temporary& t, bool undoable)
{
#ifdef RENAME_EXCHANGE
    if (undoable && t.replaces) {
        if (renameat2(t.directory, t.name, t.directory, t.target.c_str(), RENAME_EXCHANGE) == 0)
            return Placed::exchanged;
        // Refused by this file system, or the target is gone: a rename.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOENT)
            return Placed::failed;
    }
#else
    (void)undoable;
#endif
    return renameat(t.directory, t.name, t.directory, t.target.c_str()) == 0 ? Placed::renamed : Placed::failed;
}

// Takes a placed file back to its temporary name, the old target back in
// place: exchanged again, or a new name renamed back. A file that replaced
// another by a plain rename cannot be taken back.
void takeBack(const Temporary& t, Placed placed)
{
#ifdef RENAME_EXCHANGE
    if (placed == Placed::exchanged)
        renameat2(t.directory, t.name, t.directory, t.target.c_str(), RENAME_EXCHANGE);
#endif
    if (placed == Placed::renamed && !t.replaces)
        renameat(t.directory, t.target.c_str(), t.directory, t.name);
}

} // namespace

std::size_t commitTemporaryFiles()
{
    // Nothing here allocates: a lack of memory must not end a commit half done.
    Temporary* made[std::size(temporaries)];
    std::size_t count = 0;
    for (Temporary& t : temporaries)
        if (t.recorded)
            made[count++] = &t;
    for (std::size_t i = 0; i < count; ++i)
        if (!settlePermissions(*made[i]))
            return 0;
    BlockedSignals blocked;
    if (BlockedSignals::anyPending()) {
        // Interrupted before the commit: the signal ends the process when
        // it is unblocked, with nothing replaced.
        removeEach();
        return 0;
    }
    Placed placed[std::size(temporaries)];
    std::size_t committed = 0;
    while (committed < count) {
        placed[committed] = place(*made[committed], committed + 1 < count);
        if (placed[committed] == Placed::failed)
            break;
        ++committed;
    }
    if (committed < count) {
        // The files already placed go back, so that the targets stay as
        // they were; the temporary files are then removed by the caller.
        for (std::size_t i = committed; i-- > 0;)
            takeBack(*made[i], placed[i]);
        return committed;
    }
    // Every file is in place: the old ones kept for taking back go.
    for (std::size_t i = 0; i < count; ++i) {
        Temporary& t = *made[i];
        if (placed[i] == Placed::exchanged)
            unlinkat(t.directory, t.name, 0);
        forget(t);
    }
    // The run has completed: a signal from now on comes too late to undo
    // it, and waits until the process ends.
    if (count > 0)
        blocked.keep();
    return committed;
}

void removeTemporaryFiles()
{
    BlockedSignals blocked;
    removeEach();
}

void startWriteBack(std::FILE* fp, std::uint64_t offset, std::uint64_t length)
{
#ifdef SYNC_FILE_RANGE_WRITE
    // Advice only: a file that refuses it is written back as ever.
    sync_file_range(fileno(fp), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)fp;
    (void)offset;
    (void)length;
#endif
}

void installInterruptHandlers()
{
    // A run starts with the signals deliverable, though an earlier run in
    // this process ended with them held back.
    const sigset_t set = interruptSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_mask = set;
    for (int s : interruptSignals) {
        struct sigaction previous {};
        // Only a signal left at its default is taken: one ignored from the
        // start (nohup, a shell's background job) stays ignored, and one a
        // host process handles itself (a fuzzer's timer) stays its own.
        if (sigaction(s, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 &&
            previous.sa_handler == SIG_DFL)
            sigaction(s, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

bool otherSpellings(const char* name, std::vector<std::string>& found)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("."), closedir);
    if (!dir)
        return false;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (!entry)
            return errno == 0;
        if (strcasecmp(entry->d_name, name) != 0 || std::strcmp(entry->d_name, name) == 0)
            continue;
        // A name that leads nowhere (a dangling link, an entry just
        // removed) is no file; one that cannot be examined is taken, and
        // fails when it is read.
        struct stat st;
        const bool examined = stat(entry->d_name, &st) == 0;
        if (examined ? S_ISREG(st.st_mode) : errno != ENOENT)
            found.emplace_back(entry->d_name);
    }
}

int host::duplicate(int fd) { return dup(fd); }
bool host::duplicateTo(int fd, int to) { return dup2(fd, to) == to; }
void host::closeDescriptor(int fd) { close(fd); }
std::FILE* host::binaryStreamOn(int fd) { return fdopen(fd, "wb"); }

} // namespace fieldkit::platform
