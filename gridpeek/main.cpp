// gridPeek: prints the header of an HFD or TFD field file in several
// readings, and its first body bytes.
#include "fieldkit/field.hpp"
#include "fieldkit/frame.hpp"
#include "fieldkit/number_text.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using namespace fieldkit;

// Positions of the files in the file list, which is also argument order.
enum : std::size_t { inFile };

constexpr FileRole files[] = {
    {"in_file", nullptr, Access::read, exitCannotOpen},
};

constexpr ProgramRow row = {
    .banner = "gridPeek 0r1, Quenlow June 2003\n\n",
    .bannerAt = BannerAt::beforeArgumentCheck,
    .usage = "Usage: %s in_file\n",
    .synopsis = R"(
Synopsis:
  gridPeek in_file
  gridPeek --help | --version
)",
    .minArguments = 1,
    .maxArguments = 1,
    .files = files,
    .help = R"(
Prints the 16-byte header of an HFD or TFD field file as width and height,
as hexadecimal bytes, and with bytes 12 to 15 read as a single-precision and
bytes 8 to 15 as a double-precision grid spacing; then, for a file of at
least 271 bytes, the first 16 body bytes in hexadecimal and as eight
unsigned 16-bit values.

Arguments:
  in_file  HFD or TFD file

Exit codes:
  0  printed
  1  wrong number of arguments
  2  the file cannot be opened or read, or is shorter than 16 bytes
  4  standard output could not be written
)",
};

// Body bytes that must all be readable before the data lines are printed.
constexpr std::size_t dataBlockBytes = 255;

// "%e" as gridPeek prints it; infinities and not-a-numbers are named with
// their sign.
std::string scientificText(double v)
{
    if (std::isinf(v))
        return std::signbit(v) ? "-INF" : "+INF";
    if (std::isnan(v))
        return std::signbit(v) ? "-NAN" : "+NAN";
    return formatScientific(v, 6);
}

// "%f" as gridPeek prints it, switching to the "%e" form from 1e40 on.
std::string fixedText(double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= 1e40)
        return scientificText(v);
    return formatFixed(v, 6);
}

void printDataLines(const std::uint8_t* body)
{
    for (int i = 0; i < 16; ++i)
        std::printf(" %02x ", body[i]);
    std::printf("\n");
    for (int i = 0; i < 16; i += 2)
        std::printf(" %4u   ", static_cast<unsigned>(loadSample(body + i, 2)));
    std::printf("\n");
}

void printHeader(const std::uint8_t* header)
{
    const FieldHeader h = decodeHeader(header);
    std::printf("Width: %d, Height: %d\n", static_cast<int>(h.width), static_cast<int>(h.height));
    std::printf("Unk:");
    for (int i = 8; i < 12; ++i)
        std::printf(" %02x", header[i]);
    std::printf(", GridSpacing:");
    for (int i = 12; i < 16; ++i)
        std::printf(" %02x", header[i]);
    const auto single = std::bit_cast<float>(loadSample(&header[12], 4));
    std::printf("\nFloat GridSpacing: %s\n", fixedText(single).c_str());
    std::printf(
        "\nDouble Float GridSpacing: %s/%s\n", fixedText(h.gridSpacing).c_str(), scientificText(h.gridSpacing).c_str());
}

// Reads the file once, as far as it is ever printed, and takes every field
// from the bytes read, so a pipe is read like a file.
int dump(Invocation& inv)
{
    std::array<std::uint8_t, fieldHeaderBytes + dataBlockBytes> bytes{};
    std::size_t got = 0;
    try {
        got = inv.input(inFile).read(bytes.data(), bytes.size());
    } catch (const ReadFailure&) {
        got = 0; // a file that cannot be read is reported as one too short
    }
    if (got < fieldHeaderBytes) {
        std::fprintf(stderr, "Cannot read %s\n", inv.name(inFile));
        return exitCannotOpen;
    }
    printHeader(bytes.data());
    if (got == bytes.size())
        printDataLines(bytes.data() + fieldHeaderBytes);
    return exitOk;
}

} // namespace

int main(int argc, char** argv) { return runProgram(row, dump, argc, argv); }
