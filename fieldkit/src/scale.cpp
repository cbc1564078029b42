#include "fieldkit/scale.hpp"

#include "fieldkit/field.hpp"
#include "fieldkit/platform.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

namespace fieldkit {

ScaledSample scaleSampleFully(std::uint32_t v, float f)
{
    const auto bits = std::bit_cast<std::uint32_t>(f);
    const std::uint32_t exponentField = (bits >> 23) & 0xFF;
    if (exponentField == 0xFF)
        return {0, false};
    // f = significand * 2^exponent exactly, with a significand below 2^24.
    std::uint64_t significand = bits & 0x7FFFFF;
    int exponent = -149;
    if (exponentField != 0) {
        significand |= 0x800000;
        exponent = static_cast<int>(exponentField) - 150;
    }
    // The exact product is p * 2^exponent, p below 2^56. Converting p to float
    // rounds it once to 24 significant bits, ties to even; the scaling by
    // 2^exponent that follows is exact in double precision.
    const std::uint64_t p = v * significand;
    const float rounded = static_cast<float>(static_cast<std::int64_t>(p));
    const double magnitude = std::ldexp(static_cast<double>(rounded), exponent);
    if (magnitude > FLT_MAX)
        return {0, false}; // the single-precision product is infinite
    std::uint64_t truncated = 0;
    const bool whole = magnitude < 0x1p63;
    if (whole) {
        truncated = static_cast<std::uint64_t>(magnitude);
    } else if (exponent < 64) {
        truncated = static_cast<std::uint64_t>(rounded) << exponent; // modulo 2^64
    }
    if (bits >> 31)
        truncated = 0 - truncated;
    return {static_cast<std::int64_t>(truncated), whole};
}

std::int64_t scaleSample(std::uint32_t v, float f) { return scaleSampleFully(v, f).value; }

namespace {

// Results of the double-precision path must stay below 2^31 to convert to
// int32; this is the largest float below 2^31.
constexpr float largestBelow2To31 = 0x1.fffffep30f;

// uint32 to double in a form SSE2 has an instruction for (int32 to double).
double toDouble(std::uint32_t v) { return static_cast<double>(static_cast<std::int32_t>(v ^ 0x80000000u)) + 0x1p31; }

// The product v * |f| (at most 56 significant bits) rounded to double and
// then to float equals the exact product rounded once to float, unless the
// double lies exactly halfway between two floats: only then can the first
// rounding have moved a product onto the halfway point. Such a double has
// the bits 1000...0 in the 29 significand bits below float precision.
bool halfwayBetweenFloats(double product)
{
    return (static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(product)) & 0x1FFFFFFFu) == 0x10000000u;
}

// Calls fn with a sample width of 1 to 4 bytes as a compile-time constant,
// so that each load and store compiles to plain moves.
template <class Fn>
void withWidth(std::size_t bytes, Fn&& fn)
{
    switch (bytes) {
    case 1:
        fn(std::integral_constant<std::size_t, 1>{});
        break;
    case 2:
        fn(std::integral_constant<std::size_t, 2>{});
        break;
    case 3:
        fn(std::integral_constant<std::size_t, 3>{});
        break;
    case 4:
        fn(std::integral_constant<std::size_t, 4>{});
        break;
    default:
        break;
    }
}

// What one vectorised pass counted.
struct PassCounts {
    std::uint32_t unsettled;
    std::uint32_t outside;
};

// The factor as the vectorised pass uses it.
struct Magnitude {
    float single;         // |factor|
    double precise;       // |factor|, the same value
    std::uint32_t negate; // all ones for a negative factor
};

// v * |f| rounded once to single precision, unless the product is in doubt,
// which sets `doubt`.
template <std::size_t In>
float roundedProduct(std::uint32_t v, const Magnitude& m, std::uint32_t& doubt)
{
    if constexpr (In <= 3 && FLT_EVAL_METHOD == 0) {
        // A sample below 2^24 is exact in single precision, so one float
        // multiplication rounds the exact product once, ties to even.
        return static_cast<float>(static_cast<std::int32_t>(v)) * m.single;
    } else {
        const double product = toDouble(v) * m.precise;
        doubt |= static_cast<std::uint32_t>(halfwayBetweenFloats(product));
        return static_cast<float>(product);
    }
}

// The largest result an output of Out bytes holds.
template <std::size_t Out>
constexpr std::uint32_t highestOf = Out >= 4 ? UINT32_MAX : (std::uint32_t{1} << (8 * Out)) - 1;

// The vectorised pass's result for a sample: the product truncated toward
// zero, held below 2^31, with the factor's sign.
template <std::size_t In>
std::uint32_t passResult(std::uint32_t v, const Magnitude& m, std::uint32_t& doubt)
{
    const float r = roundedProduct<In>(v, m, doubt);
    doubt |= static_cast<std::uint32_t>(r > largestBelow2To31);
    const auto truncated = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::min(r, largestBelow2To31)));
    return (truncated ^ m.negate) - m.negate;
}

// 1 when a result of the pass lies outside 0 to the output's highest value.
template <std::size_t Out>
std::uint32_t outsideOf(std::uint32_t result)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(result) < 0) | (result > highestOf<Out>);
}

// One branch-free pass that the compiler vectorises: stores every result,
// counts the samples it cannot vouch for (products in doubt and results
// beyond the int32 range) and the results outside the output's range.
template <std::size_t In, std::size_t Out>
PassCounts vectorPass(const std::uint8_t* in, std::uint8_t* out, std::size_t n, const Magnitude& m)
{
    std::uint32_t unsettled = 0;
    std::uint32_t outside = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t doubt = 0;
        const std::uint32_t result = passResult<In>(loadSampleOf<In>(in + i * In), m, doubt);
        unsettled += doubt;
        outside += outsideOf<Out>(result);
        storeSampleOf<Out>(out + i * Out, result);
    }
    return {unsettled, outside};
}

// The same pass compiled for AVX2, twice as wide, for the processors that
// have it; the results are the same.
template <std::size_t In, std::size_t Out>
FIELDKIT_AVX2_CODE PassCounts vectorPassAvx2(
    const std::uint8_t* in, std::uint8_t* out, std::size_t n, const Magnitude& m)
{
    return vectorPass<In, Out>(in, out, n, m);
}

} // namespace

SampleScaler::SampleScaler(float factor, std::size_t inBytes, bool allowAvx2)
    : factor_(factor), magnitude_(std::fabs(static_cast<double>(factor))), negate_(std::signbit(factor) ? ~0u : 0u),
      inBytes_(inBytes), avx2_(allowAvx2 && platform::processorHasAvx2())
{
}

std::uint32_t SampleScaler::operator()(std::uint32_t v) const
{
    std::uint8_t sample[4];
    std::uint8_t result[4];
    storeSampleOf<4>(sample, v);
    compute<4, 4>(sample, result, 1);
    return loadSampleOf<4>(result);
}

std::uint64_t SampleScaler::scale(const std::uint8_t* in, std::uint8_t* out, std::size_t n, std::size_t outBytes) const
{
    std::uint64_t outside = 0;
    withWidth(inBytes_, [&](auto inWidth) {
        withWidth(outBytes, [&](auto outWidth) { outside = compute<inWidth(), outWidth()>(in, out, n); });
    });
    return outside;
}

template <std::size_t In, std::size_t Out>
std::uint64_t SampleScaler::compute(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const
{
    // A result scaleSample settles, stored; 1 when it lies outside the range.
    auto exact = [&](std::size_t i) {
        const ScaledSample r = scaleSampleFully(loadSampleOf<In>(in + i * In), factor_);
        storeSampleOf<Out>(out + i * Out, static_cast<std::uint32_t>(r.value));
        return static_cast<std::uint64_t>(!r.whole || r.value < 0 || r.value > std::int64_t{highestOf<Out>});
    };
    std::uint64_t outside = 0;
    if (!std::isfinite(factor_)) {
        for (std::size_t i = 0; i < n; ++i)
            outside += exact(i);
        return outside;
    }
    const Magnitude m{std::fabs(factor_), magnitude_, negate_};
    const PassCounts pass = avx2_ ? vectorPassAvx2<In, Out>(in, out, n, m) : vectorPass<In, Out>(in, out, n, m);
    outside = pass.outside;
    if (pass.unsettled == 0)
        return outside;
    // The samples the pass could not vouch for: its verdict is replaced by
    // scaleSample's.
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t doubt = 0;
        const std::uint32_t result = passResult<In>(loadSampleOf<In>(in + i * In), m, doubt);
        if (doubt)
            outside = outside - outsideOf<Out>(result) + exact(i);
    }
    return outside;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* skipDigits(const char* p)
{
    while (isDigit(*p))
        ++p;
    return p;
}

// Decimal exponent of the leading nonzero digit of a number that from_chars
// found out of range: at least 0 means too large, below 0 too small.
long long leadingExponent(const char* digits, const char* point, const char* end, long long exponent)
{
    long long position = point - digits - 1; // exponent of the first digit
    for (const char* p = digits; p < end; ++p) {
        if (*p == '.')
            continue;
        if (*p != '0')
            break;
        --position;
    }
    return position + exponent;
}

} // namespace

std::optional<float> parseFactorText(const char* text)
{
    const char* p = text;
    while (*p == ' ' || (*p >= 0x09 && *p <= 0x0D))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';

    const char* digits = p;
    const char* intEnd = skipDigits(p);
    const char* end = intEnd;
    if (*intEnd == '.' && isDigit(intEnd[1]))
        end = skipDigits(intEnd + 1);
    if (end == digits)
        return std::nullopt;
    const char* point = *intEnd == '.' ? intEnd : end;

    long long exponent = 0;
    const char* numberEnd = end;
    if (*end == 'e' || *end == 'E') {
        const char* q = end + 1;
        bool negativeExponent = false;
        if (*q == '+' || *q == '-')
            negativeExponent = *q++ == '-';
        if (isDigit(*q)) {
            for (; isDigit(*q); ++q)
                exponent = std::min(exponent * 10 + (*q - '0'), 1'000'000'000LL);
            if (negativeExponent)
                exponent = -exponent;
            numberEnd = q;
        }
    }

    float value = 0.0f;
    auto result = std::from_chars(digits, numberEnd, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = leadingExponent(digits, point, end, exponent) >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    return negative ? -value : value;
}

} // namespace fieldkit
