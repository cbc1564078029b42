// Raw2Hgt: packs a raw height grid into an HFD height field whose header and
// conversion factor come from RAW2HGT.INI.
#include "fieldkit/field.hpp"
#include "fieldkit/frame.hpp"
#include "fieldkit/height_conversion.hpp"
#include "fieldkit/settings.hpp"

#include <cinttypes>
#include <cstdio>

namespace {

using namespace fieldkit;

constexpr const char* settingsFile = "RAW2HGT.INI";

// Positions of the files in the file list, which is also argument order.
enum : std::size_t { inFile, outFile };

constexpr FileRole files[] = {
    {"in_file", nullptr, Access::read, exitCannotOpen},
    {"out_file", nullptr, Access::write, exitCannotOpen},
};

constexpr ProgramRow row = {
    .banner = "Raw2Hgt 0r2, Quenlow June 2003\n\n",
    .bannerAt = BannerAt::beforeArgumentCheck,
    .usage = "Usage: %s in_file out_file\n",
    .synopsis = R"(
Synopsis:
  Raw2Hgt in_file out_file
  Raw2Hgt --help | --version
)",
    .minArguments = 2,
    .maxArguments = 2,
    .files = files,
    .help = R"(
Packs a headerless raw height grid (samples of 1 to 4 bytes, little-endian,
row by row) into an HFD height field whose header comes from the settings.
Every sample is multiplied by the conversion factor, rounded once to single
precision, truncated toward zero, and stored as its low 16 bits. Every
complete sample is converted; with Vflip, exactly Width x Height samples,
the last row first, missing samples as 0.

Arguments:
  in_file   raw height grid
  out_file  HFD file to write

Settings, from RAW2HGT.INI in the current directory (all optional):
  [TargetDataFormat] ConversionFactor    real number, default 1
  [TargetDataFormat] NumBytes            input sample width 0 to 4, default 4
  [TargetDataFormat] Vflip               nonzero: rows last to first, default 0
  [TargetHeader]     Width               header width, default 256
  [TargetHeader]     Height              header height, default 256
  [TargetHeader]     HeightGridSpacingM  header grid spacing in metres,
                                         default 0

Prints "<count> Height entries created" on the standard output.

Exit codes:
  0  converted
  1  wrong number of arguments
  2  a file cannot be opened
  4  the output is incomplete: a bad setting, an unreadable settings file,
     or writing failed
)",
    .settingsFile = settingsFile,
};

int convert(Invocation& inv)
{
    const Settings settings = readSettings(settingsFile);
    if (!checkReadable(settings))
        return exitIncomplete;
    const FactorSetting factor = readFactorSetting(settings, 1.0f);
    if (!checkFactor(factor))
        return exitIncomplete;

    FieldHeader header;
    header.width = static_cast<std::int32_t>(settings.integer("TargetHeader", "Width", 256));
    header.height = static_cast<std::int32_t>(settings.integer("TargetHeader", "Height", 256));
    header.gridSpacing = settings.integer("TargetHeader", "HeightGridSpacingM", 0);
    const std::uint32_t sampleBytes = settings.integer("TargetDataFormat", "NumBytes", 4);
    const bool flipped = settings.integer("TargetDataFormat", "Vflip", 0) != 0;
    if (!checkSampleWidth("TargetDataFormat", sampleBytes))
        return exitIncomplete;

    writeHeader(inv.output, header);
    const FlippedGrid grid{0, sampleBytes, header.width, header.height};
    const std::int64_t count = scaleSamples(inv.input(inFile), inv.output, SampleScaler(factor.factor, sampleBytes),
        sampleBytes, 2, flipped ? &grid : nullptr);
    std::printf("%" PRId64 " Height entries created\n", count);
    return exitOk;
}

} // namespace

int main(int argc, char** argv) { return runProgram(row, convert, argc, argv); }
