// The scaling rule of Raw2Hgt and Hgt2Raw in full: how a raw sample reads
// (width, byte order, unsigned, signed or binary32), the height offset added
// to it, the factor, and how a result is stored (its range, and whether a
// result outside it keeps its low bytes or is clamped). With every choice at
// its default the rule is scaleSample, and runs through SampleScaler.
#pragma once

#include "fieldkit/scale.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fieldkit {

enum class ByteOrder { little, big };
enum class SampleType { unsignedInt, signedInt, binary32 };

struct SampleFormat {
    std::size_t bytes = 4; // 0 to 4
    ByteOrder order = ByteOrder::little;
    SampleType type = SampleType::unsignedInt;
};

// A decimal number exactly as its text gives it: digits x 10^exponent.
struct ExactDecimal {
    bool negative = false;
    std::string digits;        // no leading zeros; empty for zero
    std::int64_t exponent = 0; // of the last digit
    double nearest = 0.0;      // the value rounded once to double
    bool exact = true;         // nearest is the value itself

    bool isZero() const { return digits.empty(); }
};

// Reads a whole text as a decimal number, in the grammar of the conversion
// factor: [blanks][sign](digits[.digits] | .digits)[(e|E)[sign]digits].
// Nothing when any other text follows.
std::optional<ExactDecimal> parseExactDecimal(std::string_view text);

// The sample s plus the offset, the exact sum rounded once to double.
double addOffset(double s, const ExactDecimal& offset);

// The exact product x * factor rounded once to single precision, ties to
// even.
float scaledProduct(double x, float factor);

// The values an integer result is stored as: low to high, and the modulus
// that a result outside them is taken by when it is not clamped.
struct OutputRange {
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::uint64_t modulus = 0;
};

// The range of an output sample of this format; nothing for a float output
// or one of 0 bytes.
std::optional<OutputRange> rangeOf(const SampleFormat& out);

struct SampleRule {
    SampleFormat in;
    SampleFormat out;
    float factor = 1.0f;
    ExactDecimal offset;
    bool clamp = false;

    // Every choice beyond the factor at its default: unsigned little-endian
    // samples, no offset, results keep their low bytes.
    bool plain() const;
};

// Applies a rule to runs of samples, counting the results outside the
// output range (a NaN result among them).
class SampleConverter {
public:
    explicit SampleConverter(const SampleRule& rule, bool allowAvx2 = true);

    const SampleRule& rule() const { return rule_; }
    std::size_t inBytes() const { return rule_.in.bytes; }
    std::size_t outBytes() const { return rule_.out.bytes; }
    // Converts n samples at `in` to n results at `out`; the ranges must not
    // overlap. Returns how many results fell outside the output range.
    std::uint64_t convert(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const;
    // One sample, by the rule's every step; true when it lies in range.
    bool convertOne(const std::uint8_t* in, std::uint8_t* out) const;

private:
    SampleRule rule_;
    std::optional<OutputRange> range_;
    std::optional<SampleScaler> plain_; // the plain rule, vectorised
    // Integer samples of 1 or 2 bytes into heights with a small whole
    // offset: the vectorised pass that computes them in single precision.
    bool shortSamples_ = false;
    bool avx2_ = false;
    std::uint64_t convertShort(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const;
    // Samples of 1 or 2 bytes: every result, computed once, and whether it
    // lies outside the range.
    std::vector<std::uint8_t> table_;
    std::vector<std::uint8_t> outside_;
};

// The value of a stored result of this format.
double storedValue(const std::uint8_t* p, const SampleFormat& f);

// Prints the line that tells how many results fell outside `range`, when
// any did (after whatever the run printed on standard output); a check
// reports it as a finding.
void reportOutside(std::uint64_t count, const OutputRange& range, bool clamped);

} // namespace fieldkit
