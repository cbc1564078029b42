// Hgt2Raw: unpacks an HFD height field into a raw height grid, with input and
// output sample widths and a conversion factor from HGT2RAW.INI.
#include "fieldkit/field.hpp"
#include "fieldkit/frame.hpp"
#include "fieldkit/height_conversion.hpp"
#include "fieldkit/number_text.hpp"
#include "fieldkit/settings.hpp"
#include "fieldkit/settings_report.hpp"
#include "settings_rows.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using namespace fieldkit;
using namespace hgt2raw;

// Positions of the files in the file list, which is also argument order.
enum : std::size_t { inFile, outFile };

// Declared ahead because the row below names it before its body.
int settingsReport(const SettingsSource& source, const char* inName);

constexpr FileRole files[] = {
    {"in_file", nullptr, Access::read, exitCannotOpen},
    {"out_file", nullptr, Access::write, exitCannotOpen},
};

constexpr ProgramRow row = {
    .banner = "Hgt2Raw 0r1, Quenlow June 2003\n\n",
    .bannerAt = BannerAt::beforeArgumentCheck,
    .usage = "Usage: %s in_file out_file\n",
    .synopsis = R"(
Synopsis:
  Hgt2Raw [options] in_file out_file
  Hgt2Raw --check [options] in_file out_file
  Hgt2Raw --settings [options] [in_file]
  Hgt2Raw --help | --version
)",
    .minArguments = 2,
    .maxArguments = 2,
    .files = files,
    .help = R"(
Unpacks an HFD height field into a headerless raw height grid. To every
sample of the body (SourceDataFormat/NumBytes bytes wide) HeightOffset is
added; the sum is multiplied by the conversion factor, rounded once to single
precision, and written as that float (SampleType=float), or truncated toward
zero and written as its low TargetDataFormat/NumBytes bytes (unsigned or
signed), in ByteOrder; with Clamp=1 a result beyond the output's range is
set to the nearer end. Every complete sample is converted; with Vflip,
exactly width x height samples of the HFD header, the last row first,
missing samples as 0.

Arguments:
  in_file   HFD file
  out_file  raw height grid to write

An empty or non-numeric ConversionFactor gives 2; SourceDataFormat/NumBytes=2
reads the heights one by one.

Prints "r: <length>, mfactor:<factor>, buff:<text>" for the factor read,
then "<count> Height entries created", on the standard output; then, when
values fell outside the output's range, how many on the standard error.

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

// The factor as C's "%f" prints it.
std::string factorText(float f)
{
    if (std::isinf(f))
        return f < 0 ? "-inf" : "inf";
    return formatFixed(f, 6);
}

int convert(Invocation& inv)
{
    Settings settings;
    if (const int code = loadSettings(inv, settings); code != exitOk)
        return code;
    // startFactor stays as the factor when the text is empty or not a number.
    const FactorSetting factor = readFactorSetting(settings, settingRows[conversionFactor], startFactor);
    // The factor line is printed before the factor is checked, so it appears even in a run that
    // then stops with exitIncomplete.
    std::printf("r: %d, mfactor:%s, buff:%s\n", static_cast<int>(factor.length), factorText(factor.factor).c_str(),
        factor.text);
    if (!checkFactor(settingRows[conversionFactor], factor))
        return exitIncomplete;

    const std::uint32_t inBytes = settings.integer(settingRows[sourceBytes]);
    const std::uint32_t outBytes = settings.integer(settingRows[targetBytes]);
    // Any nonzero Vflip, negative ones too, turns on the flipped pass.
    const bool flipped = settings.integer(settingRows[vflip]) != 0;
    // Both widths are checked before they reach the rule, so the conversion only sees widths
    // inside their rows' ranges.
    if (!checkSampleWidth(settingRows[sourceBytes], inBytes) || !checkSampleWidth(settingRows[targetBytes], outBytes))
        return exitIncomplete;
    // HFD samples are unsigned little-endian; the settings describe the output.
    SampleRule rule;
    rule.in.bytes = inBytes;
    rule.out.bytes = outBytes;
    rule.factor = factor.factor;
    // The sample choice rows start at sampleChoices and, in this program, describe the output
    // samples; the input stays unsigned little-endian.
    if (!readSampleChoices(settings, std::span(settingRows).subspan(sampleChoices), rule.out, rule))
        return exitIncomplete;

    InputFile& in = inv.input(inFile);
    FieldHeader header;
    Converted done;
    // Without a whole header there is no grid to flip: nothing is converted.
    if (readHeader(in, header) || !flipped) {
        // The grid starts after the header bytes, so the flipped pass skips them and reads width x
        // height samples of inBytes each.
        const FlippedGrid grid{fieldHeaderBytes, inBytes, header.width, header.height};
        done = scaleSamples(in, inv.output, SampleConverter(rule), flipped ? &grid : nullptr);
    }
    // Reached on both paths, so a flipped run on a short header still reports done as it was
    // default-constructed.
    reportConverted(done, rule);
    return exitOk;
}

// The input's header, and its body against the grid the header describes.
void checkInput(SettingsReport& report, const InputProbe& input)
{
    // An input shorter than a header is flagged, and neither the header nor the body is described.
    if (input.head.size() < fieldHeaderBytes) {
        SettingsReport::flag("  no whole header: nothing is converted");
        return;
    }
    const FieldHeader header = decodeHeader(reinterpret_cast<const std::uint8_t*>(input.head.data()));
    SettingsReport::note("  header: width " + std::to_string(header.width) + ", height " +
                         std::to_string(header.height) + ", spacing " + formatFixed(header.gridSpacing, 6));
    const std::uint32_t sampleWidth = report.settings().integer(settingRows[sourceBytes]);
    // Without a known size, or with a width outside 0 to 4, the body cannot be measured against
    // the grid, so the report stops after the header.
    if (!input.size || sampleWidth > 4)
        return;
    // For example, a 131088-byte file leaves 131072 body bytes, which at 2 bytes a sample is 65536
    // samples, a 256 x 256 grid.
    const std::uint64_t body = *input.size - fieldHeaderBytes;
    SettingsReport::note("  body: " + std::to_string(body) + " bytes");
    SettingsReport::compareWithGrid(
        body, sampleWidth, "samples", "width x height", header.width, header.height, "SourceDataFormat/NumBytes");
}

int settingsReport(const SettingsSource& source, const char* inName)
{
    // Passes the same startFactor as convert, so the report reads the factor with the default the
    // run would use.
    return reportSettings(settingsFile, source, settingRows, startFactor, inName, checkInput);
}

} // namespace

int main(int argc, char** argv) { return runProgram(row, convert, argc, argv); }
