// Micro-benchmarks of the scaling kernel: scaleSample one sample at a time
// against SampleScaler over a block, for each input width.
#include "fieldkit/field.hpp"
#include "fieldkit/scale.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// 32768 samples per iteration; at 4 input bytes each, that is 128 KiB read and 64 KiB written per
// pass.
constexpr std::size_t blockSamples = 32768;
constexpr float factor = 0.0153f;

std::vector<std::uint8_t> randomBytes(std::size_t n)
{
    // A fixed seed, so every run scales the same bytes; only the low byte of each draw is kept.
    std::mt19937_64 rng(7);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng());
    return bytes;
}

void scaleSampleEach(benchmark::State& state)
{
    // Always 4-byte inputs with 2-byte results, so this matches the width-4 case of
    // sampleScalerBlock.
    const auto in = randomBytes(4 * blockSamples);
    std::vector<std::uint8_t> out(2 * blockSamples);
    for (auto _ : state) {
        for (std::size_t i = 0; i < blockSamples; ++i)
            fieldkit::storeSample(&out[2 * i],
                static_cast<std::uint32_t>(fieldkit::scaleSample(fieldkit::loadSample(&in[4 * i], 4), factor)), 2);
        // Keeps the compiler from discarding the stores as unused.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * blockSamples));
}

// Input width from the benchmark's argument; 2-byte results, as Raw2Hgt.
void sampleScalerBlock(benchmark::State& state)
{
    const auto width = static_cast<std::size_t>(state.range(0));
    const auto in = randomBytes(width * blockSamples);
    std::vector<std::uint8_t> out(2 * blockSamples);
    // Constructed outside the timed loop, so only scale() calls are measured.
    const fieldkit::SampleScaler scale(factor, width);
    for (auto _ : state) {
        scale.scale(in.data(), out.data(), blockSamples, 2);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * blockSamples));
    // Counts input bytes only: at width 3, 3 * 32768 = 98304 bytes per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blockSamples * width));
}

} // namespace

BENCHMARK(scaleSampleEach);
// One run per input width, 1 to 4 bytes.
BENCHMARK(sampleScalerBlock)->Arg(1)->Arg(2)->Arg(3)->Arg(4);
BENCHMARK_MAIN();
