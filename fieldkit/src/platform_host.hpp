// What platform.cpp, the code of the platform layer that is the same on every
// host, shares with the host's own file (platform_posix.cpp or
// platform_windows.cpp, chosen by the build).
#pragma once

#include <cstdio>
#include <string>

namespace fieldkit::platform::host {

// ".<program>-<letters>.tmp": hidden, named after the program that made it,
// never ending like a grid or a field file, and different from call to call
// and from process to process.
std::string temporaryName(const std::string& program);

// How many names to try before giving up on a directory full of them.
constexpr int temporaryAttempts = 100;

// Descriptor operations under their names on this host.
int duplicate(int fd);
bool duplicateTo(int fd, int to);
void closeDescriptor(int fd);
std::FILE* binaryStreamOn(int fd);

} // namespace fieldkit::platform::host
