// Everything that differs between the hosts the programs run on: standard
// streams, 64-bit seeks, file identity, temporary files, the replacing
// rename, the interrupt handlers, letter case in file names and the AVX2
// code paths. The rest of the library is the same
// code on every host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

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

    bool sameFile(const FileIdentity& o) const { return known && o.known && volume == o.volume && index == o.index; }
};

// The file a name leads to (symbolic links followed); nothing when there is
// no such file.
std::optional<FileIdentity> identifyFile(const char* name);
// The file behind an open descriptor.
std::optional<FileIdentity> identifyDescriptor(int fd);

// The name of the file that `name` finally leads to through any symbolic
// links, which a replacement must replace; `name` itself when it leads to
// no file yet, or is no link.
std::string linkTarget(const char* name);

// Whether this user may write the existing file `name`.
bool canWrite(const char* name);

enum class TemporaryOutcome {
    created,
    directoryRefuses, // no new file may be made there (permissions, read-only)
    failed,           // any other reason (no space, too many files, ...)
};

// Creates a new hidden file in `directory` (empty: the current one) whose
// name carries `program`, opened for binary writing, with the mode a new
// file gets. Its name is recorded for the interrupt handlers before it
// exists, so an interrupt removes it.
TemporaryOutcome createTemporaryFile(
    const std::string& directory, const std::string& program, std::string& path, std::FILE*& fp);

// Gives the temporary file the permission bits (and, where allowed, the
// owner) of the existing file it will replace.
void copyPermissions(const char* existing, std::FILE* temporary);

// Renames the temporary file over `target`, replacing it; false when that
// fails (the temporary file then still exists).
bool replaceFile(const std::string& temporary, const std::string& target);

// Removes the temporary file and forgets its name.
void removeTemporaryFile(const std::string& temporary);

// Installs the handlers of interrupt, termination, hang-up and broken pipe
// (once per process; a signal ignored from the start stays ignored). Each
// removes the recorded temporary file and ends the process by its signal.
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

// Whether the host matches file names without regard to letter case, so
// that no other spelling of a name can be a different file.
bool fileNamesIgnoreCase();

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
