// Everything that differs between the hosts the programs run on: standard
// streams, 64-bit seeks, file identity, temporary files, the replacing
// rename, the interrupt handlers, letter case in file names and the AVX2
// code paths. The rest of the library is the same code on every host. The
// build compiles platform.cpp with one host's file, platform_posix.cpp or
// platform_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace fieldkit::platform {

// Makes descriptors 0, 1 and 2 valid (a closed one gets the null device,
// standard output read-only, so that printing fails instead of landing in a
// data file opened later) and switches the standard streams to binary.
void prepareStandardStreams();

enum class SeekOutcome {
    done,
    beyondLimit, // the file system cannot hold a byte at the offset: nothing is there
    failed,      // the file refuses the seek (a pipe) or a device error
};
// Seeks to an absolute 64-bit offset.
SeekOutcome seekTo(std::FILE* fp, std::uint64_t offset);

// What tells two names of one file apart from two files.
struct FileIdentity {
    std::uint64_t volume = 0; // device, or volume serial number
    std::uint64_t index = 0;  // inode, or file index
    std::uint64_t links = 0;  // hard links
    bool regular = false;     // a regular file (not a device, FIFO, directory)
    bool nullDevice = false;  // the null device
    bool known = true;        // volume and index tell the file (not so for a Windows device)
    // POSIX hosts: the permission bits and the owner, which a replacement keeps.
    std::uint32_t permissions = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;

    bool sameFile(const FileIdentity& o) const { return known && o.known && volume == o.volume && index == o.index; }
};

enum class Lookup {
    found,
    absent, // no file of that name (nor, for a name with a directory part, that directory)
    failed, // the name cannot be looked up: too long, a loop of symbolic links, a device error
};

// Looks up the file a name leads to (symbolic links followed) into `id`.
Lookup identifyFile(const char* name, FileIdentity& id);
// The file behind an open descriptor.
std::optional<FileIdentity> identifyDescriptor(int fd);

// The name of the file that `name` finally leads to through any symbolic
// links, which a replacement must replace; `name` itself when it leads to
// no file yet, or is no link.
std::string linkTarget(const char* name);

// Whether this user may write the existing file `name`.
bool canWrite(const char* name);

// An unnamed file for scratch data, read and written in binary and removed
// when it is closed (in the user's directory for temporary files); nullptr
// when none can be made.
std::FILE* scratchFile();

// Whether the user may make a new file in the directory (as far as can be
// told without making one).
bool directoryTakesNewFiles(const char* directory);

enum class TemporaryOutcome {
    created,
    directoryRefuses, // no new file may be made there (permissions, read-only)
    failed,           // any other reason (no space, too many files, ...)
};

// Creates a new hidden file beside `target`, whose name carries `program`,
// opened for binary writing and readable by this user alone while it is
// written. A process has at most two at a time: a run's output and one
// written beside it. Its name is recorded for the interrupt handlers before
// it exists, so an interrupt removes it. `replaced` is the existing file it
// will replace, if any, whose permission bits and owner it gets when it is
// committed; a new output gets the mode a new file gets.
TemporaryOutcome createTemporaryFile(
    const std::string& target, const std::string& program, const FileIdentity* replaced, std::FILE*& fp);

// Commits the temporary files, closed by now, in the order they were made:
// gives each its final permission bits and owner, then renames each over
// its target. A terminating signal that is pending just before the first
// rename ends the process by it, the temporary files removed and the
// targets untouched; one that arrives during or after a rename comes too
// late, as the run has completed. Returns how many were committed; the
// others still exist.
std::size_t commitTemporaryFiles();

// Removes the temporary files and forgets them.
void removeTemporaryFiles();

// Asks the file system to start writing `length` bytes from `offset` of a
// file open for writing to disk, without waiting for it (where the host has
// no such request, nothing happens).
void startWriteBack(std::FILE* fp, std::uint64_t offset, std::uint64_t length);

// Installs the handlers of every signal that ends a process and can be
// caught: interrupt, termination, hang-up, broken pipe, quit, the timers,
// the user signals, ... (once per process; a signal ignored from the start
// stays ignored). Each removes the recorded temporary file and ends the
// process by its signal. A file grown beyond the size limit gives a write
// error instead of a signal. Called at the start of every run.
void installInterruptHandlers();

// Standard output diverted: descriptor 1 writes to the standard error
// stream, `data` writes where descriptor 1 wrote, at the same offset.
struct Diversion {
    int saved = -1;
    std::FILE* data = nullptr;
};
// Diverts standard output (flushing what is pending first); data is null
// when that fails.
Diversion divertStandardOutput();
// Undoes a diversion after `data` was closed.
void restoreStandardOutput(Diversion& d);

// Finds the regular files in the current directory whose names differ from
// `name` only in ASCII letter case, in directory order (none on a host whose
// file names match without regard to case, where no other spelling can be a
// different file); an entry that cannot be examined is taken too. False
// when the directory cannot be listed, with `found` incomplete.
bool otherSpellings(const char* name, std::vector<std::string>& found);

// Whether this processor runs code compiled with FIELDKIT_AVX2_CODE.
bool processorHasAvx2();

} // namespace fieldkit::platform

// Compiles a function for AVX2 where the compiler can (GCC and Clang on
// x86-64); elsewhere it is plain code that processorHasAvx2 never selects.
#if defined(__GNUC__) && defined(__x86_64__)
#define FIELDKIT_AVX2_CODE __attribute__((target("avx2")))
#else
#define FIELDKIT_AVX2_CODE
#endif
