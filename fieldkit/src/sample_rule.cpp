#include "fieldkit/sample_rule.hpp"

#include "fieldkit/field.hpp"
#include "fieldkit/report.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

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

} // namespace

std::optional<ExactDecimal> parseExactDecimal(std::string_view text)
{
    ExactDecimal d;
    std::size_t i = 0;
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
    const std::size_t inBytes = rule_.in.bytes;
    const std::size_t outBytes = rule_.out.bytes;
    std::uint64_t outside = 0;
    if (!table_.empty()) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t v = inBytes == 1 ? in[i] : loadSampleOf<2>(in + 2 * i);
            std::copy_n(table_.data() + v * outBytes, outBytes, out + i * outBytes);
            outside += outside_[v];
        }
        return outside;
    }
    for (std::size_t i = 0; i < n; ++i)
        outside += !convertOne(in + i * inBytes, out + i * outBytes);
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
