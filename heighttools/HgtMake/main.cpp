// HgtMake: builds an HFD height field from a raw grid of 32-bit heights,
// each multiplied by the fraction N/D given on the command line.
#include "fieldkit/divider.hpp"
#include "fieldkit/field.hpp"
#include "fieldkit/frame.hpp"
#include "fieldkit/number_text.hpp"
#include "fieldkit/platform.hpp"
#include "fieldkit/sample_rule.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace fieldkit;

// Positions of the arguments, and of their files in the file list.
enum : std::size_t { inFile, outFile, factorArgument };

constexpr FileRole files[] = {
    {"in_file", nullptr, Access::read, exitCannotOpen},
    {"out_file", "out.hfd", Access::write, exitCannotOpen},
};

constexpr ProgramRow row = {
    .banner = "HgtMake 0r1, Quenlow May 2003\n\n",
    .bannerAt = BannerAt::beforeArgumentCheck,
    .usage = "Usage: %s in_file out_file factor \n",
    .synopsis = R"(
Synopsis:
  HgtMake in_file [out_file [factor]]
  HgtMake --check in_file [out_file [factor]]
  HgtMake --help | --version
Defaults: out_file out.hfd, factor 1/1
)",
    .minArguments = 1,
    .maxArguments = anyNumber,
    .files = files,
    .help = R"(
Builds an HFD height field from a headerless file of 32-bit little-endian
height values. The header is always 256 x 256 cells with a grid spacing of
500.0 m; every complete 4-byte value v becomes one 16-bit height
(v * N) / D, the product and the quotient taken as unsigned 32-bit numbers
and the low 16 bits kept. Trailing bytes that make no complete value are
dropped.

Arguments:
  in_file   raw grid of 32-bit heights
  out_file  HFD file to write (default out.hfd)
  factor    N or N/D, decimal integers (default 1/1); arguments after it
            are ignored

Prints "<count> Height entries created" on the standard output, then, when
quotients exceeded 65535, how many on the standard error.

Exit codes:
  0  converted
  1  wrong number of arguments
  2  a file cannot be opened, or the output is also the input
  4  the run did not complete its work; nothing was replaced: the
     denominator is 0, a read or write error, standard output could not
     be written, or memory ran out
)",
    .checkable = true,
};

struct Fraction {
    std::uint32_t numerator = 1;
    std::uint32_t denominator = 1;
};

// "N" or "N/D"; only the first '/' splits.
Fraction parseFactor(const char* text)
{
    Fraction f;
    if (const char* slash = std::strchr(text, '/')) {
        f.denominator = static_cast<std::uint32_t>(parseDecimalInt(slash + 1));
        std::string numerator(text, slash);
        f.numerator = static_cast<std::uint32_t>(parseDecimalInt(numerator.c_str()));
    } else {
        f.numerator = static_cast<std::uint32_t>(parseDecimalInt(text));
    }
    return f;
}

// Stores the quotients (v * N) / D of k values, kept modulo 65536, and
// returns how many exceed 65535. Its numbers are copies, which the stores
// cannot change, so that the loop vectorises.
[[gnu::always_inline]] inline std::uint64_t storeQuotients(
    const std::uint8_t* from, std::uint8_t* to, std::size_t k, std::uint32_t numerator, Divider divide)
{
    std::uint32_t beyond = 0; // k is at most one block of the output
    for (std::size_t i = 0; i < k; ++i) {
        const std::uint32_t q = divide(loadSampleOf<4>(from + 4 * i) * numerator);
        beyond += q > 0xFFFF;
        storeSampleOf<2>(to + 2 * i, q);
    }
    return beyond;
}

// The same loop compiled for AVX2, for the processors that have it.
FIELDKIT_AVX2_CODE std::uint64_t storeQuotientsAvx2(
    const std::uint8_t* from, std::uint8_t* to, std::size_t k, std::uint32_t numerator, Divider divide)
{
    return storeQuotients(from, to, k, numerator, divide);
}

int convert(Invocation& inv)
{
    const char* factorText = inv.argument(factorArgument);
    const Fraction f = factorText ? parseFactor(factorText) : Fraction{};
    InputFile& in = inv.input(inFile);

    writeHeader(inv.output, {256, 256, 500.0});
    if (f.denominator == 0 && in.buffered(4).size() >= 4) {
        std::fprintf(stderr, "Bad factor %s: denominator is 0\n", factorText);
        return exitIncomplete;
    }
    // A denominator of 0 is left only when there is no value to divide.
    const Divider divide(std::max(f.denominator, 1u));
    const bool avx2 = platform::processorHasAvx2();
    std::int64_t count = 0;
    std::uint64_t beyond = 0; // quotients past 65535, stored modulo 65536
    forEachRunPlain(in, 4, [&](const std::uint8_t* values, std::size_t n) {
        count += static_cast<std::int64_t>(
            inv.output.writeItems(values, n, 4, 2, [&](const std::uint8_t* from, std::uint8_t* to, std::size_t k) {
                beyond += avx2 ? storeQuotientsAvx2(from, to, k, f.numerator, divide)
                               : storeQuotients(from, to, k, f.numerator, divide);
            }));
    });
    std::printf("%" PRId64 " Height entries created\n", count);
    reportOutside(beyond, OutputRange{0, 0xFFFF, 0x10000}, false);
    return exitOk;
}

} // namespace

int main(int argc, char** argv) { return runProgram(row, convert, argc, argv); }
