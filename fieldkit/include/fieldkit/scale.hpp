// The sample scaling rule shared by Raw2Hgt and Hgt2Raw, and the text form of
// their conversion factor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace fieldkit {

// The unsigned sample v times the factor f: the exact product rounded once to
// single precision (ties to even), truncated toward zero. A result beyond the
// signed 64-bit range is returned modulo 2^64 (its low 40 bits are always
// zero); a product that rounds to infinity, or a factor that is not finite,
// gives 0. Callers keep the low bytes of the result.
std::int64_t scaleSample(std::uint32_t v, float f);

// scaleSample's result, and whether it is the whole result: false when the
// product is infinite (or the factor not finite) or the truncated result
// lies beyond the signed 64-bit range.
struct ScaledSample {
    std::int64_t value;
    bool whole;
};
ScaledSample scaleSampleFully(std::uint32_t v, float f);

// scaleSample for one factor and one input sample width, as its low 32 bits,
// over runs of samples: loops that the compiler vectorises, in single
// precision for samples of up to 3 bytes and in double precision for 4-byte
// samples, with AVX2 where the processor has it (unless allowAvx2 is false).
// Only the rare samples these cannot settle exactly (results past the int32
// range, products that double rounding could move) are left to scaleSample.
class SampleScaler {
public:
    SampleScaler(float factor, std::size_t inBytes, bool allowAvx2 = true);
    std::uint32_t operator()(std::uint32_t v) const;
    // Scales n little-endian samples of the input width at `in` and stores
    // the low outBytes (0 to 4) bytes of each result at `out`, little-endian.
    // The two ranges must not overlap. Returns how many results lie outside
    // 0 to the largest value of outBytes bytes (none for 0 bytes).
    std::uint64_t scale(const std::uint8_t* in, std::uint8_t* out, std::size_t n, std::size_t outBytes) const;

private:
    template <std::size_t In, std::size_t Out>
    std::uint64_t compute(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const;

    float factor_;
    double magnitude_;     // |factor|, exactly
    std::uint32_t negate_; // all ones for a negative factor
    std::size_t inBytes_;
    bool avx2_;
};

// Reads a conversion factor: [blanks][sign](digits[.digits] | .digits)
// [(e|E)[sign]digits], the rest of the text ignored, rounded once to the
// nearest single-precision value (an infinity when it is too large).
// Nothing when the text does not begin with a number.
std::optional<float> parseFactorText(const char* text);

} // namespace fieldkit
