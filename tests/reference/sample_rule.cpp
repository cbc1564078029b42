/*
 * Computes one sample conversion with exactly one rounding per arithmetic step. The input bytes
 * are decoded by format, the offset is added and rounded once to double, the factor is multiplied
 * in and rounded once to float, and the result is written in the output format with a range check
 * and optional clamping. The addition uses a 33-limb fixed-point integer counted in units of
 * 2^-1074, and the multiplication uses a 128-bit product of significands. parseOffset reads the
 * HeightOffset text and reports whether it names a double exactly; sampleRule refuses any offset
 * that does not.
 */
#include "reference/reference.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <stdexcept>

namespace reference {
namespace {

// Wide enough for limb carries in plus and for the product of two 53-bit significands.
__extension__ typedef unsigned __int128 u128;

// A finite double as (-1)^negative x significand x 2^exponent, the
// significand below 2^53.
struct Binary {
    bool negative = false;
    std::uint64_t significand = 0;
    int exponent = 0;
};

// Only finite values are split. For a subnormal (field 0) there is no implicit bit and the
// exponent stays -1074. For a normal value, 2^52 is added and the exponent is field - 1075. For
// example, 1.0 has field 1023, so it gives significand 2^52 and exponent -52.
Binary split(double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const auto field = static_cast<int>((bits >> 52) & 0x7FF);
    Binary b{bits >> 63 != 0, bits & ((std::uint64_t{1} << 52) - 1), -1074};
    if (field != 0) {
        b.significand |= std::uint64_t{1} << 52;
        b.exponent = field - 1075;
    }
    return b;
}

// Every finite double, and every sum of two, as a whole number of units of
// 2^-1074 (the smallest double): 33 limbs of 64 bits, lowest first.
using Fixed = std::array<std::uint64_t, 33>;

// The shift is exponent + 1074 and is never negative. The largest double has shift 2045 (limb 31,
// bit 61), and its top 50 bits spill into limb 32, so every value fits.
Fixed fixedOf(const Binary& b)
{
    Fixed w{};
    const int shift = b.exponent + 1074;
    const auto limb = static_cast<std::size_t>(shift / 64);
    const int bit = shift % 64;
    w[limb] = b.significand << bit;
    // Skipped at bit 0 because shifting a 64-bit value by 64 is undefined.
    if (bit != 0)
        w[limb + 1] = b.significand >> (64 - bit);
    return w;
}

// Compares from the most significant limb down, so the first limb that differs decides.
bool lessThan(const Fixed& a, const Fixed& b)
{
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

// No final carry is possible, because the sum of two doubles still fits below the top of limb 32.
Fixed plus(const Fixed& a, const Fixed& b)
{
    Fixed r{};
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const u128 t = u128{a[i]} + b[i] + carry;
        r[i] = static_cast<std::uint64_t>(t);
        carry = static_cast<std::uint64_t>(t >> 64);
    }
    return r;
}

// a - b for a >= b.
Fixed minus(const Fixed& a, const Fixed& b)
{
    Fixed r{};
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        r[i] = a[i] - b[i] - borrow;
        // A borrow is owed when b's limb exceeds a's, or when they are equal and a borrow is
        // already pending.
        borrow = (a[i] < b[i] || (a[i] == b[i] && borrow)) ? 1 : 0;
    }
    return r;
}

bool bitAt(const Fixed& w, int i) { return (w[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1; }

// Whether any bit below bit i is set.
bool anyBelow(const Fixed& w, int i)
{
    const auto limb = static_cast<std::size_t>(i / 64);
    if (w[limb] & ((std::uint64_t{1} << (i % 64)) - 1))
        return true;
    for (std::size_t j = 0; j < limb; ++j)
        if (w[j] != 0)
            return true;
    return false;
}

// The number rounded once to double, ties to even.
double nearestDouble(const Fixed& w, bool negative)
{
    // Drops zero limbs from the top to find the highest set bit. A zero value returns +0.
    std::size_t limbs = w.size();
    while (limbs > 0 && w[limbs - 1] == 0)
        --limbs;
    if (limbs == 0)
        return 0.0;
    const int top = 64 * static_cast<int>(limbs) - 1 - std::countl_zero(w[limbs - 1]);
    // 53 bits from the top one down, or every bit from 2^-1074 up.
    const int low = std::max(0, top - 52);
    // q collects up to 53 bits, and its last bit has weight 2^(low-1074). When low is 0, every bit
    // is kept and no rounding is needed.
    std::uint64_t q = 0;
    for (int i = top; i >= low; --i)
        q = q << 1 | bitAt(w, i);
    // Rounds up when the first dropped bit is set and either a lower bit is set or q is odd, which
    // gives ties to even. A carry can make q equal 2^53, which ldexp still represents exactly.
    if (low > 0 && bitAt(w, low - 1) && (anyBelow(w, low - 1) || (q & 1)))
        ++q;
    const double magnitude = std::ldexp(static_cast<double>(q), low - 1074); // infinity past the range
    return negative ? -magnitude : magnitude;
}

// The n bytes of v, lowest first, in file order.
std::string ordered(std::uint64_t v, std::uint32_t n, bool bigEndian)
{
    std::string bytes(n, '\0');
    for (std::uint32_t i = 0; i < n; ++i)
        bytes[bigEndian ? n - 1 - i : i] = static_cast<char>(v >> (8 * i));
    return bytes;
}

// An ASCII comparison that ignores case. Texts of different length never match.
bool sameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// printf and strtod in the C locale, whatever the locale of the process.
struct CLocale {
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    locale_t previous = uselocale(c);
    ~CLocale()
    {
        uselocale(previous);
        freelocale(c);
    }
    CLocale() = default;
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;
};

// A decimal number's nonzero digits without leading or trailing zeros, and
// the power of ten of the last one.
struct Digits {
    std::string digits;
    long long exponent = 0;
};

// For example, "01200" with exponent -2 becomes "12" with exponent 0. Input made only of zeros
// gives empty digits and exponent 0.
Digits normalised(std::string digits, long long exponent)
{
    // The min keeps the erase in bounds when no nonzero digit exists, because find returns npos
    // and the whole string is erased.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    return {digits, digits.empty() ? 0 : exponent};
}

// The exact decimal digits of a finite double (printf prints them exactly:
// 800 places hold every double).
Digits digitsOf(double v)
{
    char text[900];
    std::snprintf(text, sizeof text, "%.800e", std::fabs(v));
    const std::string_view t(text);
    const auto e = t.find('e');
    std::string digits;
    for (char c : t.substr(0, e))
        if (isDigit(c))
            digits += c;
    return normalised(digits, std::atoll(text + e + 1) - 800);
}

// Byte order must be big or little, and the type must be signed, float or unsigned, all ignoring
// case; any other text gives nullopt. The unsigned case keeps the type SampleFormat starts with. A
// float requires 4 bytes.
std::optional<SampleFormat> formatOf(std::uint32_t bytes, const SampleSettings& s)
{
    SampleFormat f;
    f.bytes = bytes;
    if (sameText(s.byteOrder, "big"))
        f.bigEndian = true;
    else if (!sameText(s.byteOrder, "little"))
        return std::nullopt;
    if (sameText(s.sampleType, "signed"))
        f.type = SampleType::signedInt;
    else if (sameText(s.sampleType, "float"))
        f.type = SampleType::binary32;
    else if (!sameText(s.sampleType, "unsigned"))
        return std::nullopt;
    if (f.type == SampleType::binary32 && bytes != 4)
        return std::nullopt;
    return f;
}

} // namespace

// Assembles the bytes into v as an unsigned value, least significant first. A signed sample whose
// top bit is set has 2^(8n) subtracted: two bytes FF FF give 65535 - 65536 = -1. A float sample
// reinterprets the low 32 bits.
double sampleValue(std::string_view bytes, const SampleFormat& format)
{
    const auto n = static_cast<std::uint32_t>(bytes.size());
    std::uint64_t v = 0;
    for (std::uint32_t i = 0; i < n; ++i)
        v |= std::uint64_t{static_cast<std::uint8_t>(bytes[format.bigEndian ? n - 1 - i : i])} << (8 * i);
    switch (format.type) {
    case SampleType::signedInt:
        // The n > 0 test avoids a shift by -1 for an empty sample.
        if (n > 0 && v >> (8 * n - 1))
            return static_cast<double>(v) - std::ldexp(1.0, 8 * static_cast<int>(n));
        return static_cast<double>(v);
    case SampleType::binary32:
        return std::bit_cast<float>(static_cast<std::uint32_t>(v));
    case SampleType::unsignedInt:
        break;
    }
    return static_cast<double>(v);
}

// Returns s + offset rounded once to the nearest double. Equal signs add the magnitudes. Opposite
// signs subtract the smaller magnitude from the larger and take the larger one's sign.
double addExactly(double s, double offset)
{
    if (std::isnan(s) || std::isnan(offset) || std::isinf(s) || std::isinf(offset))
        return s + offset; // no rounding: NaN or the infinity
    // nearestDouble only returns +0 for zero, so the hardware sum keeps -0 + -0 = -0.
    if (s == 0 && offset == 0)
        return s + offset; // the sign of a zero sum
    const Binary a = split(s);
    const Binary b = split(offset);
    const Fixed x = fixedOf(a);
    const Fixed y = fixedOf(b);
    if (a.negative == b.negative)
        return nearestDouble(plus(x, y), a.negative);
    if (lessThan(x, y))
        return nearestDouble(minus(y, x), b.negative);
    return nearestDouble(minus(x, y), a.negative); // an exact zero is +0
}

// Returns x × f rounded once to float, ties to even. The exact product p × 2^scale is built from
// the significands, then only as many low bits are dropped as the 24-bit and 2^-149 limits
// require.
float multiplyExactly(double x, float f)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    if (std::isnan(x) || std::isnan(f))
        return std::numeric_limits<float>::quiet_NaN();
    const bool negative = std::signbit(x) != std::signbit(f);
    if (std::isinf(x) || std::isinf(f)) {
        if (x == 0 || f == 0)
            return std::numeric_limits<float>::quiet_NaN();
        return negative ? -inf : inf;
    }
    const Binary a = split(x);
    const Binary b = split(static_cast<double>(f));
    const u128 p = u128{a.significand} * b.significand; // below 2^106
    const int scale = a.exponent + b.exponent;          // the product is p x 2^scale
    std::uint64_t q = 0;
    int dropped = 0;
    if (p != 0) {
        const auto high = static_cast<std::uint64_t>(p >> 64);
        const int width =
            high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(p));
        // 24 significant bits, none below 2^-149, the smallest float.
        dropped = std::max({0, width - 24, -149 - scale});
        // Here p < 2^width <= 2^(dropped-1), which is below half the smallest unit. When dropped
        // equals width, p is at least half a unit, so the next branch rounds it.
        if (dropped > width) {
            q = 0; // below half the smallest unit
        } else if (dropped > 0) {
            q = static_cast<std::uint64_t>(p >> dropped);
            const u128 rest = p & ((u128{1} << dropped) - 1);
            const u128 half = u128{1} << (dropped - 1);
            if (rest > half || (rest == half && (q & 1)))
                ++q;
        } else {
            q = static_cast<std::uint64_t>(p);
        }
    }
    float magnitude = 0;
    // The width is taken after rounding, so a carry to 2^24 is counted. A width plus weight above
    // 128 means the value is at least 2^128 and becomes infinity. Otherwise ldexp is exact,
    // because q fits in 24 bits at a weight of at least 2^-149.
    if (q != 0)
        magnitude =
            64 - std::countl_zero(q) + dropped + scale > 128 ? inf : std::ldexp(static_cast<float>(q), dropped + scale);
    return negative ? -magnitude : magnitude;
}

// The Stored flag is true only when the value fits the output. A float output writes its bit
// pattern, and NaN writes zero bytes with false. An integer output is truncated toward zero and
// checked against [low, high]. For example, with one signed byte and r = -200.5, the magnitude 200
// exceeds 128; clamping writes -128, otherwise the low byte of -200 (56) is written.
Stored store(float r, const SampleFormat& out, bool clamp)
{
    const std::uint32_t n = out.bytes;
    if (out.type == SampleType::binary32) {
        if (std::isnan(r))
            return {ordered(0, n, out.bigEndian), false};
        return {ordered(std::bit_cast<std::uint32_t>(r), n, out.bigEndian), true};
    }
    if (n == 0)
        return {};
    const bool isSigned = out.type == SampleType::signedInt;
    const int bits = 8 * static_cast<int>(n);
    const std::int64_t low = isSigned ? -(std::int64_t{1} << (bits - 1)) : 0;
    const std::int64_t high = isSigned ? (std::int64_t{1} << (bits - 1)) - 1 : (std::int64_t{1} << bits) - 1;
    if (std::isnan(r))
        return {ordered(0, n, out.bigEndian), false};
    // The truncated result exactly, as sign and magnitude below 2^128 (an
    // infinity has no low bytes: they are 0).
    const bool negative = std::signbit(r);
    u128 magnitude = 0;
    bool beyond = std::isinf(r);
    if (!beyond) {
        const Binary b = split(static_cast<double>(r));
        // A float is below 2^128, so the shifted significand always fits. Exponents of -64 or less
        // leave a magnitude below 1, which truncates to 0.
        if (b.exponent >= 0)
            magnitude = u128{b.significand} << b.exponent;
        else if (b.exponent > -64)
            magnitude = b.significand >> -b.exponent;
    }
    // cppcheck-suppress redundantAssignment ; negative is read here, not reassigned
    const u128 limit = negative ? u128{0} - static_cast<u128>(low) : static_cast<u128>(high);
    const bool inRange = !beyond && magnitude <= limit;
    // Negating modulo 2^128 and keeping the low 64 bits gives the two's-complement bytes.
    std::uint64_t v = static_cast<std::uint64_t>(negative ? 0 - magnitude : magnitude);
    if (!inRange && clamp)
        v = static_cast<std::uint64_t>(negative ? low : high);
    return {ordered(v, n, out.bigEndian), inRange};
}

// Accepts blanks, a sign, digits with an optional fraction (a point must be followed by a digit),
// and an optional exponent that needs digits. The value is exact when strtod's double, printed
// back in full, has the same digits and exponent. For example, "0.5" is exact, while "0.1" is not.
std::optional<Offset> parseOffset(std::string_view text)
{
    // Blanks may lead, as in a factor; nothing may follow the number.
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')))
        text.remove_prefix(1);
    std::size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    std::string digits;
    long long exponent = 0;
    for (; at < text.size() && isDigit(text[at]); ++at)
        digits += text[at];
    if (at + 1 < text.size() && text[at] == '.' && isDigit(text[at + 1]))
        for (++at; at < text.size() && isDigit(text[at]); ++at, --exponent)
            digits += text[at];
    if (digits.empty())
        return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        const bool down = at < text.size() && text[at] == '-';
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (at == text.size() || !isDigit(text[at]))
            return std::nullopt;
        long long stated = 0;
        for (; at < text.size() && isDigit(text[at]); ++at)
            stated = std::min(stated * 10 + (text[at] - '0'), 1'000'000'000LL);
        exponent += down ? -stated : stated;
    }
    if (at != text.size())
        return std::nullopt;
    const Digits value = normalised(digits, exponent);
    if (value.digits.empty())
        return Offset{negative ? -0.0 : 0.0, true};
    const std::string scientific = value.digits + "e" + std::to_string(value.exponent);
    const CLocale c;
    const double nearest = std::strtod(scientific.c_str(), nullptr);
    // Overflow to infinity or underflow to zero of a nonzero text is inexact.
    if (!std::isfinite(nearest) || nearest == 0)
        return Offset{negative ? -nearest : nearest, false};
    const Digits back = digitsOf(nearest);
    return Offset{negative ? -nearest : nearest, back.digits == value.digits && back.exponent == value.exponent};
}

// True when the text fails to parse, because sampleRule then returns nullopt instead of throwing;
// otherwise true only for an exact offset.
bool covers(const SampleSettings& settings)
{
    const auto offset = parseOffset(settings.heightOffset);
    return !offset || offset->exact;
}

// The settings decide the format of the raw side only, which is the input when rawInput is set and
// the output otherwise. The other side keeps its default format with only the byte count set.
// Parse failures return nullopt before the exactness check can throw. Clamp must be "1" or "0".
std::optional<SampleRule> sampleRule(
    float factor, std::uint32_t inBytes, std::uint32_t outBytes, bool rawInput, const SampleSettings& s)
{
    SampleRule rule;
    rule.factor = factor;
    rule.in.bytes = inBytes;
    rule.out.bytes = outBytes;
    const auto format = formatOf(rawInput ? inBytes : outBytes, s);
    const auto offset = parseOffset(s.heightOffset);
    if (!format || !offset)
        return std::nullopt;
    if (!offset->exact)
        throw std::invalid_argument("a HeightOffset that is no double lies outside the reference");
    (rawInput ? rule.in : rule.out) = *format;
    rule.offset = offset->value;
    if (sameText(s.clamp, "1"))
        rule.clamp = true;
    else if (!sameText(s.clamp, "0"))
        return std::nullopt;
    return rule;
}

// Decodes the sample, adds the offset, scales by the factor and stores the result, in that order.
Stored convertSample(std::string_view sample, const SampleRule& rule)
{
    return store(
        multiplyExactly(addExactly(sampleValue(sample, rule.in), rule.offset), rule.factor), rule.out, rule.clamp);
}

} // namespace reference
