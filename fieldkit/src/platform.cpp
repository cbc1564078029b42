// The part of the platform layer that is the same on every host; the rest is
// in platform_posix.cpp or platform_windows.cpp.
#include "fieldkit/platform.hpp"

#include "platform_host.hpp"

#include <chrono>
#include <cstdint>

namespace fieldkit::platform {

// Seeded once per process from the clock, the address of a local and a constant, so names differ
// between processes. Each call then steps a 64-bit linear congruential generator six times, taking
// its high bits for each of the 36 letters.
std::string host::temporaryName(const std::string& program)
{
    static std::uint64_t state = 0;
    if (state == 0) {
        int local = 0;
        state = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                reinterpret_cast<std::uintptr_t>(&local) ^ 0x9E3779B97F4A7C15u;
    }
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string letters;
    for (int i = 0; i < 6; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        letters += alphabet[(state >> 33) % (sizeof alphabet - 1)];
    }
    return "." + program + "-" + letters + ".tmp";
}

Diversion divertStandardOutput()
{
    // Text already buffered for standard output goes out before descriptor 1 changes.
    std::fflush(stdout);
    Diversion d;
    d.saved = host::duplicate(1);
    const int data = host::duplicate(1);
    // One copy of descriptor 1 is kept for restoring and the other becomes the data stream.
    // Descriptor 1 then points at standard error, so stray printing cannot mix with the data. Any
    // failure undoes this.
    if (d.saved < 0 || data < 0 || !host::duplicateTo(2, 1) || !(d.data = host::binaryStreamOn(data))) {
        if (data >= 0)
            host::closeDescriptor(data);
        restoreStandardOutput(d);
    }
    return d;
}

void restoreStandardOutput(Diversion& d)
{
    if (d.saved < 0)
        return;
    std::fflush(stdout);
    host::duplicateTo(d.saved, 1);
    host::closeDescriptor(d.saved);
    d = {};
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
