// Raw2Hgt: packs a raw height grid into an HFD height field whose header and
// conversion factor come from RAW2HGT.INI.
#include "fieldkit/field.hpp"
#include "fieldkit/frame.hpp"
#include "fieldkit/height_conversion.hpp"
#include "fieldkit/settings.hpp"
#include "fieldkit/settings_report.hpp"
#include "settings_rows.hpp"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using namespace fieldkit;
using namespace raw2hgt;

// Positions of the files in the file list, which is also argument order.
enum : std::size_t { inFile, outFile };

// Declared ahead because the row below names it before its body.
int settingsReport(const SettingsSource& source, const char* inName);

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
  Raw2Hgt [options] in_file out_file
  Raw2Hgt --check [options] in_file out_file
  Raw2Hgt --settings [options] [in_file]
  Raw2Hgt --help | --version
)",
    .minArguments = 2,
    .maxArguments = 2,
    .files = files,
    .help = R"(
Packs a headerless raw height grid (samples of 1 to 4 bytes, row by row:
unsigned, signed or float, in either byte order, as the settings say) into
an HFD height field whose header comes from the settings. HeightOffset is
added to every sample first; with Clamp=1 a result beyond 0 to 65535 is
set to the nearer end.
Every sample is multiplied by the conversion factor, rounded once to single
precision, truncated toward zero, and stored as its low 16 bits. Every
complete sample is converted; with Vflip, exactly Width x Height samples,
the last row first, missing samples as 0.

Arguments:
  in_file   raw height grid
  out_file  HFD file to write

Prints "<count> Height entries created" on the standard output, then, when
values fell outside 0 to 65535, how many on the standard error.

Exit codes:
  0  converted
  1  wrong number of arguments
  2  a file cannot be opened, or the output is also an input
  4  the run did not complete its work; nothing was replaced: a bad setting,
     a read or write error (the settings file's too), standard output
     could not be written, or memory ran out
)",
    .settingsFile = settingsFile,
    .settings = settingRows,
    .settingsReport = settingsReport,
    .checkable = true,
};

int convert(Invocation& inv)
{
    Settings settings;
    if (const int code = loadSettings(inv, settings); code != exitOk)
        return code;
    // Here the factor is 1 until the settings give another one.
    const FactorSetting factor = readFactorSetting(settings, settingRows[conversionFactor], 1.0f);
    if (!checkFactor(settingRows[conversionFactor], factor))
        return exitIncomplete;

    FieldHeader header;
    header.width = static_cast<std::int32_t>(settings.integer(settingRows[width]));
    header.height = static_cast<std::int32_t>(settings.integer(settingRows[height]));
    // The spacing is read as an integer setting, so the header can only carry whole-numbered
    // spacings.
    header.gridSpacing = settings.integer(settingRows[gridSpacing]);
    const std::uint32_t inBytes = settings.integer(settingRows[sampleBytes]);
    const bool flipped = settings.integer(settingRows[vflip]) != 0;
    // The width is checked before it reaches the rule, so the conversion only sees a width inside
    // its row's range.
    if (!checkSampleWidth(settingRows[sampleBytes], inBytes))
        return exitIncomplete;
    // The samples as the settings describe them; heights are 16-bit unsigned.
    SampleRule rule;
    rule.in.bytes = inBytes;
    // The output is always 2 bytes, and only the input is set from the settings.
    rule.out.bytes = 2;
    rule.factor = factor.factor;
    // In this program the sample choice rows describe the input samples, so they fill rule.in.
    if (!readSampleChoices(settings, std::span(settingRows).subspan(sampleChoices), rule.in, rule))
        return exitIncomplete;

    // The header is written before the samples and does not depend on the input, so it is written
    // even when the input is empty.
    writeHeader(inv.output, header);
    // The raw input has no header, so the flipped grid starts at byte 0 and covers Width x Height
    // samples of inBytes each.
    const FlippedGrid grid{0, inBytes, header.width, header.height};
    const Converted done =
        scaleSamples(inv.input(inFile), inv.output, SampleConverter(rule), flipped ? &grid : nullptr);
    reportConverted(done, rule);
    return exitOk;
}

// The input against the grid the settings describe: how many whole samples
// it holds, and the sample width that would make it exactly one grid.
void checkInput(SettingsReport& report, const InputProbe& input)
{
    const Settings& settings = report.settings();
    const std::uint32_t inBytes = settings.integer(settingRows[sampleBytes]);
    // Only an input of known size, with a width inside 0 to 4, is compared with the grid; every
    // other case reports nothing here.
    if (input.size && inBytes <= 4)
        SettingsReport::compareWithGrid(*input.size, inBytes, "samples", "Width x Height",
            static_cast<std::int32_t>(settings.integer(settingRows[width])),
            static_cast<std::int32_t>(settings.integer(settingRows[height])), "NumBytes");
}

int settingsReport(const SettingsSource& source, const char* inName)
{
    // Passes 1.0f, the same default factor that convert reads with.
    return reportSettings(settingsFile, source, settingRows, 1.0f, inName, checkInput);
}

} // namespace

int main(int argc, char** argv) { return runProgram(row, convert, argc, argv); }
