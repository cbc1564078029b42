// scale_exhaustive: checks SampleScaler against scaleSample for every 32-bit
// sample, for each factor given (or a default set). On demand only: each
// factor takes about half a minute.
//
//   scale_exhaustive [FACTOR...]
//
// Prints one line per factor; exits 1 when any sample differs.
#include "scale.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Factors that settle directly, that often reach 2^31 and beyond, negative
// ones, a full odd significand, and one past every 64-bit result.
const char* const defaultFactors[] = {"0.0153", "0.37", "1", "2.5", "-0.7", "0.1", "1.0e-5", "3.0e9", "1.0e20"};

// Returns the number of samples whose results differ.
std::uint64_t check(float f)
{
    const heighttools::SampleScaler scale(f, 4);
    constexpr std::size_t block = 4096;
    std::vector<std::uint32_t> in(block), out(block);
    std::uint64_t differ = 0;
    for (std::uint64_t first = 0; first < (std::uint64_t{1} << 32); first += block) {
        for (std::size_t i = 0; i < block; ++i)
            in[i] = static_cast<std::uint32_t>(first + i);
        scale.scale(in.data(), out.data(), block);
        for (std::size_t i = 0; i < block; ++i) {
            auto want = static_cast<std::uint32_t>(heighttools::scaleSample(in[i], f));
            if (out[i] != want && differ++ < 5)
                std::printf("  factor %.9g sample %u: %u, expected %u\n", static_cast<double>(f), in[i], out[i], want);
        }
    }
    return differ;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<const char*> factors(argv + 1, argv + argc);
    if (factors.empty())
        factors.assign(std::begin(defaultFactors), std::end(defaultFactors));
    bool ok = true;
    for (const char* text : factors) {
        const float f = std::strtof(text, nullptr);
        auto start = std::chrono::steady_clock::now();
        std::uint64_t differ = check(f);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("factor %s (%.9g): %llu of 2^32 samples differ (%.0f s)\n", text, static_cast<double>(f),
            static_cast<unsigned long long>(differ), seconds);
        std::fflush(stdout);
        ok = ok && differ == 0;
    }
    return ok ? 0 : 1;
}
