// scale_exhaustive: checks SampleScaler against scaleSample for every sample
// of 1 to 4 bytes, for each factor given (or a default set), with and without
// AVX2. On demand only: each factor takes two or three minutes.
//
//   scale_exhaustive [FACTOR...]
//
// Prints one line per factor; exits 1 when any sample differs.
#include "fieldkit/field.hpp"
#include "fieldkit/scale.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

// Factors that settle directly, that often reach 2^31 and beyond, negative
// ones, a full odd significand, and one past every 64-bit result.
const char* const defaultFactors[] = {"0.0153", "0.37", "1", "2.5", "-0.7", "0.1", "1.0e-5", "3.0e9", "1.0e20"};

// Returns the number of samples of `width` bytes whose results differ.
std::uint64_t check(float f, std::size_t width, bool allowAvx2)
{
    const fieldkit::SampleScaler scale(f, width, allowAvx2);
    const std::size_t block = std::min<std::size_t>(4096, std::size_t{1} << (8 * width));
    std::vector<std::uint8_t> in(width * block), out(4 * block);
    std::uint64_t differ = 0;
    for (std::uint64_t first = 0; first < (std::uint64_t{1} << (8 * width)); first += block) {
        for (std::size_t i = 0; i < block; ++i)
            fieldkit::storeSample(&in[width * i], static_cast<std::uint32_t>(first + i), width);
        scale.scale(in.data(), out.data(), block, 4);
        for (std::size_t i = 0; i < block; ++i) {
            const auto v = static_cast<std::uint32_t>(first + i);
            const std::uint32_t got = fieldkit::loadSample(&out[4 * i], 4);
            const auto want = static_cast<std::uint32_t>(fieldkit::scaleSample(v, f));
            if (got != want && differ++ < 5)
                std::printf("  factor %.9g, %zu-byte sample %u: %u, expected %u\n", static_cast<double>(f), width, v,
                    got, want);
        }
    }
    return differ;
}

} // namespace

int main(int argc, char** argv)
{
    std::span<const char* const> factors(argv + 1, static_cast<std::size_t>(argc - 1));
    if (factors.empty())
        factors = defaultFactors;
    bool ok = true;
    for (const char* text : factors) {
        const float f = std::strtof(text, nullptr);
        auto start = std::chrono::steady_clock::now();
        std::uint64_t differ = 0;
        for (bool allowAvx2 : {true, false})
            for (std::size_t width = 1; width <= 4; ++width)
                differ += check(f, width, allowAvx2);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("factor %s (%.9g): %llu of the samples of 1 to 4 bytes differ, with AVX2 and without (%.0f s)\n",
            text, static_cast<double>(f), static_cast<unsigned long long>(differ), seconds);
        std::fflush(stdout);
        ok = ok && differ == 0;
    }
    return ok ? 0 : 1;
}
