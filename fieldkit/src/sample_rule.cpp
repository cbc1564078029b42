#include "fieldkit/sample_rule.hpp"

#include "fieldkit/field.hpp"
#include "fieldkit/platform.hpp"
#include "fieldkit/report.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

namespace fieldkit {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Beyond these a decimal exponent says nothing more: the value is past
// every double, or below half the smallest one, whatever its digits.
constexpr std::int64_t exponentLimit = 100'000;

// The value as text that from_chars reads: [-]digits e exponent.
std::string scientificText(const ExactDecimal& d)
{
    std::string text;
    if (d.negative)
        text += '-';
    text += d.digits.empty() ? std::string_view("0") : std::string_view(d.digits);
    text += 'e';
    text += std::to_string(d.exponent);
    return text;
}

// from_chars for a double, with values past the double range read as an
// infinity or a zero of the right sign.
double readDouble(const std::string& text, bool negative)
{
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small: the digits decide nothing, the exponent does.
        const auto e = text.find('e');
        const long long exponent = std::strtoll(text.c_str() + e + 1, nullptr, 10);
        const auto digitsCount = static_cast<long long>(e - (negative ? 1 : 0));
        value = exponent + digitsCount > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative)
            value = -value;
    }
    return value;
}

// The exact decimal digits of a finite double: digits x 10^exponent.
ExactDecimal decimalOf(double v)
{
    ExactDecimal d;
    d.negative = std::signbit(v);
    if (v == 0)
        return d;
    // 800 significant digits hold every double exactly.
    char buf[900];
    const auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 800).ptr;
    const std::string_view text(buf, static_cast<std::size_t>(end - buf));
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (isDigit(c))
            digits += c;
    std::int64_t exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    exponent -= static_cast<std::int64_t>(digits.size()) - 1;
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    d.digits = digits;
    d.exponent = exponent;
    return d;
}

// The digits of d written out down to 10^low (low <= d.exponent).
std::string alignedDigits(const ExactDecimal& d, std::int64_t low)
{
    return d.digits + std::string(static_cast<std::size_t>(d.exponent - low), '0');
}

// a - b for digit strings of equal length with a >= b.
std::string subtractDigits(const std::string& a, const std::string& b)
{
    std::string r(a.size(), '0');
    int borrow = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        int x = (a[i] - '0') - (b[i] - '0') - borrow;
        borrow = x < 0;
        r[i] = static_cast<char>('0' + (x + 10 * borrow));
    }
    return r;
}

std::string addDigits(const std::string& a, const std::string& b)
{
    std::string r(a.size(), '0');
    int carry = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        int x = (a[i] - '0') + (b[i] - '0') + carry;
        carry = x >= 10;
        r[i] = static_cast<char>('0' + x - 10 * carry);
    }
    if (carry)
        r.insert(r.begin(), '1');
    return r;
}

// The exact sum of two decimals, rounded once to double.
double exactSum(const ExactDecimal& a, const ExactDecimal& b)
{
    if (a.isZero())
        return b.nearest;
    const std::int64_t low = std::min(a.exponent, b.exponent);
    std::string x = alignedDigits(a, low);
    std::string y = alignedDigits(b, low);
    const std::size_t width = std::max(x.size(), y.size());
    x.insert(0, width - x.size(), '0');
    y.insert(0, width - y.size(), '0');
    ExactDecimal sum;
    if (a.negative == b.negative) {
        sum.negative = a.negative;
        sum.digits = addDigits(x, y);
    } else if (x >= y) {
        sum.negative = a.negative;
        sum.digits = subtractDigits(x, y);
    } else {
        sum.negative = b.negative;
        sum.digits = subtractDigits(y, x);
    }
    sum.exponent = low;
    return readDouble(scientificText(sum), sum.negative);
}

// The distance from a nonzero finite double to its nearer neighbour.
double smallerGap(double a)
{
    const double inf = std::numeric_limits<double>::infinity();
    return std::min(a - std::nextafter(a, -inf), std::nextafter(a, inf) - a);
}

// A product p = x * f as double rounded, e the exact rest: the exact value
// rounded once to single precision. Only a p exactly halfway between two
// floats can have been rounded there from elsewhere; the rest says from
// which side.
float roundOnceToSingle(double p, double e)
{
    const float r = static_cast<float>(p);
    if (e == 0 || std::isnan(p))
        return r;
    if (std::isinf(r)) {
        // Halfway between the largest float and 2^128 rounds up, to infinity;
        // an exact product below that point rounds down.
        const bool below = std::fabs(p) == 0x1.ffffffp127 && (e < 0) == (p > 0);
        return below ? std::copysign(FLT_MAX, r) : r;
    }
    if (static_cast<double>(r) == p)
        return r;
    const float inf = std::numeric_limits<float>::infinity();
    const float other = std::nextafter(r, static_cast<double>(r) < p ? inf : -inf);
    if (std::isinf(other) || (static_cast<double>(r) + static_cast<double>(other)) / 2 != p)
        return r;
    return (e > 0) == (other > r) ? other : r;
}

std::uint32_t readOrdered(const std::uint8_t* p, std::size_t n, ByteOrder order)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = order == ByteOrder::little ? i : n - 1 - i;
        v |= static_cast<std::uint32_t>(p[at]) << (8 * i);
    }
    return v;
}

void writeOrdered(std::uint8_t* p, std::uint32_t v, std::size_t n, ByteOrder order)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = order == ByteOrder::little ? i : n - 1 - i;
        p[at] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The value of one raw sample.
double sampleValue(const std::uint8_t* p, const SampleFormat& f)
{
    const std::uint32_t bits = readOrdered(p, f.bytes, f.order);
    switch (f.type) {
    case SampleType::unsignedInt:
        return bits;
    case SampleType::signedInt: {
        const std::uint32_t sign = std::uint32_t{1} << (8 * f.bytes - 1);
        return static_cast<double>(static_cast<std::int64_t>(bits ^ sign) - static_cast<std::int64_t>(sign));
    }
    case SampleType::binary32:
        return std::bit_cast<float>(bits);
    }
    return 0;
}

// The block path for samples of 3 and 4 bytes, which no table holds: steps
// 2 and 3 of the rule in double precision, in loops specialised for the
// sample's format that the compiler vectorises, then the results stored by
// the output's. The sum of the sample and an offset that is a double is the
// rounded exact sum; the product rounded to double and then to float is the
// single rounding of the exact product unless the double lies exactly
// halfway between two floats and the product was not exact (it may have been
// rounded there), or below the normal floats, where the halfway points lie
// elsewhere: such samples, rare, are marked, stored as a NaN first, and then
// settled by every step of convertOne.
constexpr std::size_t blockSamples = 512;

// A signalling NaN, which no arithmetic returns: the mark of such a sample
// among the products.
constexpr std::uint64_t settleExactly = 0x7FF0000000000001;

template <std::size_t In, ByteOrder Order, SampleType Type>
double valueOf(const std::uint8_t* p)
{
    std::uint32_t bits = 0;
    if constexpr (In == 4) {
        bits = loadSampleOf<4>(p);
        if constexpr (Order == ByteOrder::big)
            bits = (bits >> 24) | ((bits >> 8) & 0xFF00) | ((bits << 8) & 0xFF0000) | (bits << 24);
    } else {
        for (std::size_t i = 0; i < In; ++i)
            bits |= static_cast<std::uint32_t>(p[Order == ByteOrder::little ? i : In - 1 - i]) << (8 * i);
    }
    if constexpr (Type == SampleType::signedInt) {
        constexpr int unused = 32 - 8 * static_cast<int>(In);
        return static_cast<std::int32_t>(bits << unused) >> unused;
    } else if constexpr (Type == SampleType::binary32) {
        return std::bit_cast<float>(bits);
    } else {
        return bits;
    }
}

// The products of n samples as double bits, or settleExactly; returns how
// many are marked.
using ProductsFn = std::size_t (*)(const std::uint8_t*, std::size_t, double, double, std::uint64_t*);

template <std::size_t In, ByteOrder Order, SampleType Type, bool WithOffset>
std::size_t products(const std::uint8_t* in, std::size_t n, double offset, double factor, std::uint64_t* r)
{
    std::size_t marked = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double x = valueOf<In, Order, Type>(in + In * i);
        if constexpr (WithOffset)
            x += offset;
        const double p = x * factor;
        const auto xBits = std::bit_cast<std::uint64_t>(x);
        const auto pBits = std::bit_cast<std::uint64_t>(p);
        // An x of at most 29 significant bits makes the product exact, and
        // an exact tie rounds to even as it should.
        const bool halfway = ((pBits & 0x1FFFFFFF) == 0x10000000) & ((xBits & 0xFFFFFF) != 0);
        const bool subnormal = ((pBits & 0x7FF0000000000000) < 0x3810000000000000) & ((pBits << 1) != 0);
        const bool mark = halfway | subnormal;
        marked += mark;
        r[i] = mark ? settleExactly : pBits;
    }
    return marked;
}

template <std::size_t In, ByteOrder Order, SampleType Type, bool WithOffset>
FIELDKIT_AVX2_CODE std::size_t productsAvx2(
    const std::uint8_t* in, std::size_t n, double offset, double factor, std::uint64_t* r)
{
    return products<In, Order, Type, WithOffset>(in, n, offset, factor, r);
}

template <std::size_t In, ByteOrder Order, SampleType Type>
ProductsFn productsWith(bool offset, bool avx2)
{
    if (avx2)
        return offset ? &productsAvx2<In, Order, Type, true> : &productsAvx2<In, Order, Type, false>;
    return offset ? &products<In, Order, Type, true> : &products<In, Order, Type, false>;
}

template <std::size_t In, ByteOrder Order>
ProductsFn productsOfType(SampleType type, bool offset, bool avx2)
{
    switch (type) {
    case SampleType::signedInt:
        return productsWith<In, Order, SampleType::signedInt>(offset, avx2);
    case SampleType::binary32:
        return productsWith<In, Order, SampleType::binary32>(offset, avx2);
    case SampleType::unsignedInt:
        break;
    }
    return productsWith<In, Order, SampleType::unsignedInt>(offset, avx2);
}

template <std::size_t In>
ProductsFn productsInOrder(ByteOrder order, SampleType type, bool offset, bool avx2)
{
    return order == ByteOrder::little ? productsOfType<In, ByteOrder::little>(type, offset, avx2)
                                      : productsOfType<In, ByteOrder::big>(type, offset, avx2);
}

template <std::size_t M, ByteOrder Order>
void writeOf(std::uint8_t* p, std::uint32_t v)
{
    if constexpr (Order == ByteOrder::little) {
        storeSampleOf<M>(p, v);
    } else {
        for (std::size_t i = 0; i < M; ++i)
            p[M - 1 - i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The single-precision result of a product.
float resultOf(std::uint64_t product) { return static_cast<float>(std::bit_cast<double>(product)); }

// Stores an integer result as convertOne does; true when it lies in range.
template <std::size_t M, ByteOrder Order>
bool storeInteger(float v, std::uint8_t* to, const OutputRange& range, bool clamp)
{
    std::int64_t t = 0;
    const bool whole = std::fabs(v) < 0x1p63f;
    if (whole)
        t = static_cast<std::int64_t>(v);
    const bool inRange = whole && t >= range.low && t <= range.high;
    if (!inRange && clamp && !std::isnan(v))
        t = v < 0 ? range.low : range.high;
    writeOf<M, Order>(to, static_cast<std::uint32_t>(static_cast<std::uint64_t>(t)));
    return inRange;
}

// Stores integer results, a marked one as a NaN; returns how many lay
// outside the range. The first loop, branch-free, stores the results in
// range; the results outside it, rare, are stored again by storeInteger.
template <std::size_t M, ByteOrder Order>
[[gnu::always_inline]] inline std::uint64_t storeIntegers(
    const std::uint64_t* r, std::size_t n, std::uint8_t* out, const OutputRange& range, bool clamp)
{
    // Truncation toward zero keeps a result in range exactly when it lies
    // strictly between these two (false for a NaN); for up to 3 bytes they
    // are floats exactly, and the results in range int32 values.
    using Bound = std::conditional_t < M<4, float, double>;
    using Whole = std::conditional_t < M<4, std::int32_t, std::int64_t>;
    const auto below = static_cast<Bound>(range.low - 1);
    const auto above = static_cast<Bound>(range.high + 1);
    std::uint64_t outside = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = resultOf(r[i]);
        const bool inRange = (v > below) & (v < above);
        const auto t = static_cast<Whole>(inRange ? v : 0.0f);
        writeOf<M, Order>(out + M * i, static_cast<std::uint32_t>(t));
        outside += !inRange;
    }
    for (std::size_t i = 0; outside > 0 && i < n; ++i) {
        const float v = resultOf(r[i]);
        if (!(v > below && v < above))
            storeInteger<M, Order>(v, out + M * i, range, clamp);
    }
    return outside;
}

template <ByteOrder Order>
[[gnu::always_inline]] inline std::uint64_t storeFloats(
    const std::uint64_t* r, std::size_t n, std::uint8_t* out, const OutputRange&, bool)
{
    std::uint64_t outside = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = resultOf(r[i]);
        writeOf<4, Order>(out + 4 * i, v != v ? 0u : std::bit_cast<std::uint32_t>(v));
        outside += v != v;
    }
    return outside;
}

// Stores n results; returns how many lay outside the range.
using StoreFn = std::uint64_t (*)(const std::uint64_t*, std::size_t, std::uint8_t*, const OutputRange&, bool);

template <StoreFn Store>
FIELDKIT_AVX2_CODE std::uint64_t storeAvx2(
    const std::uint64_t* r, std::size_t n, std::uint8_t* out, const OutputRange& range, bool clamp)
{
    return Store(r, n, out, range, clamp);
}

template <StoreFn Store>
StoreFn storeWith(bool avx2)
{
    return avx2 ? &storeAvx2<Store> : Store;
}

template <ByteOrder Order>
StoreFn storeInOrder(const SampleFormat& f, bool avx2)
{
    if (f.type == SampleType::binary32)
        return storeWith<&storeFloats<Order>>(avx2);
    switch (f.bytes) {
    case 1:
        return storeWith<&storeIntegers<1, Order>>(avx2);
    case 2:
        return storeWith<&storeIntegers<2, Order>>(avx2);
    case 3:
        return storeWith<&storeIntegers<3, Order>>(avx2);
    default:
        return storeWith<&storeIntegers<4, Order>>(avx2);
    }
}

// Samples of 1 or 2 bytes looked up in the table of every result, with
// the widths known at compile time, so that a result is one move.
using LookUpFn = std::uint64_t (*)(
    const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t);

template <std::size_t In, std::size_t Out>
std::uint64_t lookUp(
    const std::uint8_t* table, const std::uint8_t* outsideOf, const std::uint8_t* in, std::uint8_t* out, std::size_t n)
{
    std::uint64_t outside = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = loadSampleOf<In>(in + In * i);
        if constexpr (Out > 0)
            std::memcpy(out + Out * i, table + Out * v, Out);
        outside += outsideOf[v];
    }
    return outside;
}

template <std::size_t In>
LookUpFn lookUpIn(std::size_t outBytes)
{
    switch (outBytes) {
    case 0:
        return &lookUp<In, 0>;
    case 1:
        return &lookUp<In, 1>;
    case 2:
        return &lookUp<In, 2>;
    case 3:
        return &lookUp<In, 3>;
    default:
        return &lookUp<In, 4>;
    }
}

// Raw samples of 1 or 2 bytes read as integers into heights (2-byte
// unsigned little-endian), with a whole offset of at most 2^23: the sum is
// below 2^24 in size, exact in single precision, so one float
// multiplication rounds the exact product once, ties to even, as the rule
// asks. The rule takes this pass only when every product stays below 2^30
// in size, so that the truncated result is an int32 whose low bytes are the
// ones kept. The byte order and signedness are arithmetic on the loaded
// bits, so that one loop the compiler vectorises serves them all.
struct ShortSamples {
    std::uint32_t swap;  // 8 for big-endian 2-byte samples, else 0
    std::uint32_t sign;  // the sign bit of a signed sample, else 0
    std::int32_t offset; // whole
    float factor;
};

// The loop takes each number by value, in a register: through a reference,
// every store to `out` could change it, and the compiler would not
// vectorise the loop. Returns how many results lay outside 0 to 65535.
template <std::size_t In, bool Clamp>
std::uint32_t shortPass(const std::uint8_t* in, std::uint8_t* out, std::size_t n, ShortSamples k)
{
    const std::uint32_t swap = k.swap;
    const std::uint32_t sign = k.sign;
    const std::int32_t offset = k.offset;
    const float factor = k.factor;
    std::uint32_t outside = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t bits = loadSampleOf<In>(in + In * i);
        bits = ((bits >> swap) | (bits << swap)) & 0xFFFF;
        const std::int32_t s = static_cast<std::int32_t>(bits ^ sign) - static_cast<std::int32_t>(sign);
        const float r = static_cast<float>(s + offset) * factor;
        const auto t = static_cast<std::int32_t>(r);
        outside += static_cast<std::uint32_t>(t) > 0xFFFF;
        const std::int32_t stored = Clamp ? std::min(std::max(t, 0), 0xFFFF) : t;
        storeSampleOf<2>(out + 2 * i, static_cast<std::uint32_t>(stored));
    }
    return outside;
}

template <std::size_t In, bool Clamp>
FIELDKIT_AVX2_CODE std::uint32_t shortPassAvx2(const std::uint8_t* in, std::uint8_t* out, std::size_t n, ShortSamples k)
{
    return shortPass<In, Clamp>(in, out, n, k);
}

using ShortPassFn = std::uint32_t (*)(const std::uint8_t*, std::uint8_t*, std::size_t, ShortSamples);

template <std::size_t In>
ShortPassFn shortPassWith(bool clamp, bool avx2)
{
    if (avx2)
        return clamp ? &shortPassAvx2<In, true> : &shortPassAvx2<In, false>;
    return clamp ? &shortPass<In, true> : &shortPass<In, false>;
}

// Whether a rule takes the short pass.
bool shortIntoHeights(const SampleRule& r)
{
    const double o = r.offset.nearest;
    const bool smallWholeOffset = r.offset.exact && std::fabs(o) <= 0x1p23 && o == std::trunc(o);
    return FLT_EVAL_METHOD == 0 && (r.in.bytes == 1 || r.in.bytes == 2) && r.in.type != SampleType::binary32 &&
           r.out.bytes == 2 && r.out.order == ByteOrder::little && r.out.type == SampleType::unsignedInt &&
           smallWholeOffset && (0x1p16 + std::fabs(o)) * std::fabs(static_cast<double>(r.factor)) < 0x1p30;
}

} // namespace

std::optional<ExactDecimal> parseExactDecimal(std::string_view text)
{
    ExactDecimal d;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        d.negative = text[i++] == '-';
    std::string digits;
    std::int64_t exponent = 0;
    bool any = false;
    for (; i < text.size() && isDigit(text[i]); ++i, any = true)
        digits += text[i];
    if (i + 1 < text.size() && text[i] == '.' && isDigit(text[i + 1]))
        for (++i; i < text.size() && isDigit(text[i]); ++i, any = true) {
            digits += text[i];
            --exponent;
        }
    if (!any)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            negativeExponent = text[j++] == '-';
        if (j == text.size() || !isDigit(text[j]))
            return std::nullopt;
        std::int64_t stated = 0;
        for (; j < text.size() && isDigit(text[j]); ++j)
            stated = std::min<std::int64_t>(stated * 10 + (text[j] - '0'), 10 * exponentLimit);
        exponent += negativeExponent ? -stated : stated;
        i = j;
    }
    if (i != text.size())
        return std::nullopt;
    const auto first = digits.find_first_not_of('0');
    digits.erase(0, first == std::string::npos ? digits.size() : first);
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    d.digits = digits;
    d.exponent = digits.empty() ? 0 : std::clamp(exponent, -2 * exponentLimit, 2 * exponentLimit);
    d.nearest = readDouble(scientificText(d), d.negative);
    if (std::isfinite(d.nearest)) {
        const ExactDecimal back = decimalOf(d.nearest);
        d.exact = back.digits == d.digits && (d.isZero() || back.exponent == d.exponent);
    } else {
        d.exact = false;
    }
    return d;
}

double addOffset(double s, const ExactDecimal& offset)
{
    if (offset.isZero() || !std::isfinite(s))
        return s;
    if (offset.exact || !std::isfinite(offset.nearest))
        return s + offset.nearest;
    if (offset.nearest == 0) // below half the smallest double
        return s != 0 ? s : offset.nearest;
    // s + nearest, and its exact rest; the offset's own rounding error is
    // at most half the gap at nearest. When both together stay well inside
    // half the gap around the sum, the sum is the rounded exact value.
    const double sum = s + offset.nearest;
    const double back = sum - s;
    const double rest = (s - (sum - back)) + (offset.nearest - back);
    if (sum != 0 && std::isfinite(sum) && std::fabs(rest) + smallerGap(offset.nearest) < smallerGap(sum) / 4)
        return sum;
    return exactSum(decimalOf(s), offset);
}

float scaledProduct(double x, float factor)
{
    const double p = x * static_cast<double>(factor);
    // x of at most 29 significant bits times 24 bits is exact in double.
    if ((std::bit_cast<std::uint64_t>(x) & 0xFFFFFF) == 0 || !std::isfinite(p))
        return static_cast<float>(p);
    return roundOnceToSingle(p, std::fma(x, static_cast<double>(factor), -p));
}

std::optional<OutputRange> rangeOf(const SampleFormat& out)
{
    if (out.bytes == 0 || out.type == SampleType::binary32)
        return std::nullopt;
    const std::uint64_t modulus = std::uint64_t{1} << (8 * out.bytes);
    if (out.type == SampleType::signedInt) {
        const auto half = static_cast<std::int64_t>(modulus / 2);
        return OutputRange{-half, half - 1, modulus};
    }
    return OutputRange{0, static_cast<std::int64_t>(modulus - 1), modulus};
}

bool SampleRule::plain() const
{
    auto plainFormat = [](const SampleFormat& f) {
        return f.order == ByteOrder::little && f.type == SampleType::unsignedInt;
    };
    return plainFormat(in) && plainFormat(out) && offset.isZero() && !clamp;
}

SampleConverter::SampleConverter(const SampleRule& rule, bool allowAvx2) : rule_(rule), range_(rangeOf(rule.out))
{
    if (rule.plain()) {
        plain_.emplace(rule.factor, rule.in.bytes, allowAvx2);
        return;
    }
    if (shortIntoHeights(rule)) {
        shortSamples_ = true;
        avx2_ = allowAvx2 && platform::processorHasAvx2();
        return;
    }
    if (rule.in.bytes == 0 || rule.in.bytes > 2)
        return;
    // Every sample of 1 or 2 bytes, in the order of its bits.
    const std::size_t samples = std::size_t{1} << (8 * rule.in.bytes);
    table_.resize(samples * rule.out.bytes);
    outside_.resize(samples);
    // Indexed by the sample's bytes read little-endian, whatever its order.
    std::uint8_t sample[2];
    for (std::size_t v = 0; v < samples; ++v) {
        storeSample(sample, static_cast<std::uint32_t>(v), rule.in.bytes);
        outside_[v] = !convertOne(sample, table_.data() + v * rule.out.bytes);
    }
}

bool SampleConverter::convertOne(const std::uint8_t* in, std::uint8_t* out) const
{
    const float r = scaledProduct(addOffset(sampleValue(in, rule_.in), rule_.offset), rule_.factor);
    const SampleFormat& f = rule_.out;
    if (f.type == SampleType::binary32) {
        writeOrdered(out, std::isnan(r) ? 0u : std::bit_cast<std::uint32_t>(r), f.bytes, f.order);
        return !std::isnan(r);
    }
    if (!range_)
        return true;
    // Truncated toward zero; beyond the signed 64-bit range, and for an
    // infinity, the low bytes kept are zero (the result is a multiple of
    // 2^40 there).
    std::int64_t t = 0;
    const bool whole = std::fabs(r) < 0x1p63f;
    if (whole)
        t = static_cast<std::int64_t>(r);
    bool inRange = whole && t >= range_->low && t <= range_->high;
    if (!inRange && rule_.clamp && !std::isnan(r))
        t = r < 0 ? range_->low : range_->high;
    writeOrdered(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(t)), f.bytes, f.order);
    return inRange;
}

std::uint64_t SampleConverter::convert(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const
{
    if (plain_)
        return plain_->scale(in, out, n, rule_.out.bytes);
    const std::size_t inWidth = rule_.in.bytes;
    const std::size_t outWidth = rule_.out.bytes;
    std::uint64_t outside = 0;
    if (shortSamples_)
        return convertShort(in, out, n);
    if (!table_.empty())
        return (inWidth == 1 ? lookUpIn<1>(outWidth) : lookUpIn<2>(outWidth))(
            table_.data(), outside_.data(), in, out, n);
    // Samples of 0 bytes, and offsets that are no double, one at a time.
    if (inWidth < 3 || (!rule_.offset.isZero() && !rule_.offset.exact)) {
        for (std::size_t i = 0; i < n; ++i)
            outside += !convertOne(in + i * inWidth, out + i * outWidth);
        return outside;
    }
    if (!range_ && rule_.out.type != SampleType::binary32) // 0 bytes: nothing to write
        return 0;
    const bool offset = !rule_.offset.isZero();
    const bool avx2 = platform::processorHasAvx2();
    const ProductsFn products = inWidth == 3 ? productsInOrder<3>(rule_.in.order, rule_.in.type, offset, avx2)
                                             : productsInOrder<4>(rule_.in.order, rule_.in.type, offset, avx2);
    const StoreFn store = rule_.out.order == ByteOrder::little ? storeInOrder<ByteOrder::little>(rule_.out, avx2)
                                                               : storeInOrder<ByteOrder::big>(rule_.out, avx2);
    const OutputRange range = range_.value_or(OutputRange{});
    std::uint64_t r[blockSamples];
    for (std::size_t done = 0; done < n; done += blockSamples) {
        const std::size_t k = std::min(blockSamples, n - done);
        const std::uint8_t* from = in + done * inWidth;
        std::uint8_t* to = out + done * outWidth;
        const std::size_t marked = products(from, k, rule_.offset.nearest, rule_.factor, r);
        outside += store(r, k, to, range, rule_.clamp);
        // The marked samples were counted as NaNs: settle them.
        for (std::size_t i = 0; marked > 0 && i < k; ++i) {
            if (r[i] != settleExactly)
                continue;
            --outside;
            outside += !convertOne(from + i * inWidth, to + i * outWidth);
        }
    }
    return outside;
}

std::uint64_t SampleConverter::convertShort(const std::uint8_t* in, std::uint8_t* out, std::size_t n) const
{
    const std::size_t width = rule_.in.bytes;
    const ShortSamples k{width == 2 && rule_.in.order == ByteOrder::big ? 8u : 0u,
        rule_.in.type == SampleType::signedInt ? std::uint32_t{1} << (8 * width - 1) : 0u,
        static_cast<std::int32_t>(rule_.offset.nearest), rule_.factor};
    const ShortPassFn pass = width == 1 ? shortPassWith<1>(rule_.clamp, avx2_) : shortPassWith<2>(rule_.clamp, avx2_);
    // Blocks small enough for the pass's 32-bit count.
    constexpr std::size_t block = std::size_t{1} << 24;
    std::uint64_t outside = 0;
    for (std::size_t done = 0; done < n; done += block)
        outside += pass(in + done * width, out + done * 2, std::min(block, n - done), k);
    return outside;
}

double storedValue(const std::uint8_t* p, const SampleFormat& f) { return sampleValue(p, f); }

void reportOutside(std::uint64_t count, const OutputRange& range, bool clamped)
{
    if (count == 0)
        return;
    const auto n = static_cast<unsigned long long>(count);
    const auto low = static_cast<long long>(range.low);
    const auto high = static_cast<long long>(range.high);
    if (report::checking()) {
        const std::string outside =
            std::to_string(n) + " values outside " + std::to_string(low) + " to " + std::to_string(high) + " would be ";
        report::flag("Input: " + outside +
                     (clamped ? std::string("clamped") : "stored modulo " + std::to_string(range.modulus)) +
                     "; Clamp=1 sets them to the nearer end, a smaller factor or another offset keeps them in range");
        return;
    }
    std::fflush(stdout);
    if (clamped)
        std::fprintf(stderr, "%llu values outside %lld to %lld were clamped\n", n, low, high);
    else
        std::fprintf(stderr, "%llu values outside %lld to %lld were stored modulo %llu\n", n, low, high,
            static_cast<unsigned long long>(range.modulus));
}

} // namespace fieldkit
