/*
 * Reads the conversion settings, checks them, converts samples from an input file to an output
 * file and reports the result. Each reader takes a setting's text, or the row's default text, and
 * parses it as a factor, an exact decimal offset, or an index into a bar-separated list of
 * choices. readSampleChoices fills the sample format and rule in order and stops at the first bad
 * setting, with a message on stderr. scaleSamples then drives the converter over plain runs or a
 * flipped grid, gathering counts and, while checking, the range of values stored, which
 * reportConverted prints.
 */
#include "fieldkit/height_conversion.hpp"

#include "fieldkit/report.hpp"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

namespace fieldkit {

// The factor stays at start unless the text read, or the row's default written as a number, is
// non-empty and parses.
FactorSetting readFactorSetting(const Settings& settings, const SettingRow& row, float start)
{
    FactorSetting s{start, 0, {}};
    const std::string fallback = std::to_string(row.defaultValue);
    s.length = settings.text(row.section, row.key, fallback, s.text, sizeof s.text);
    if (s.length > 0)
        if (auto parsed = parseFactorText(s.text))
            s.factor = *parsed;
    return s;
}

bool checkFactor(const SettingRow& row, const FactorSetting& setting)
{
    // Only a non-finite factor fails; one whose text did not parse keeps start, and so passes
    // whenever start is finite.
    if (std::isfinite(setting.factor))
        return true;
    std::fprintf(stderr, "Bad setting %s/%s: %s\n", row.section, row.key, setting.text);
    return false;
}

bool checkSampleWidth(const SettingRow& row, std::uint32_t value)
{
    if (value <= row.max)
        return true;
    std::fprintf(
        stderr, "Bad setting %s/%s: %d\n", row.section, row.key, static_cast<int>(static_cast<std::int32_t>(value)));
    return false;
}

std::optional<std::size_t> readChoice(const Settings& settings, const SettingRow& row)
{
    const std::string given = settings.value(row.section, row.key).value_or(defaultText(row));
    std::string_view choices(row.choices);
    // Tries each bar-separated name in turn: given "big" and the choices "little|big", "little"
    // fails, its prefix is dropped, and "big" matches at index 1. An empty text matches none.
    for (std::size_t i = 0;; ++i) {
        const auto bar = choices.find('|');
        if (!given.empty() && sameName(given, choices.substr(0, bar)))
            return i;
        if (bar == std::string_view::npos)
            return std::nullopt;
        choices.remove_prefix(bar + 1);
    }
}

std::optional<ExactDecimal> readOffset(const Settings& settings, const SettingRow& row)
{
    return parseExactDecimal(settings.value(row.section, row.key).value_or(defaultText(row)));
}

namespace {

bool badSetting(const SettingRow& row, const std::string& why)
{
    std::fprintf(stderr, "Bad setting %s/%s: %s\n", row.section, row.key, why.c_str());
    return false;
}

// The setting's text as read, for a message.
std::string givenText(const Settings& settings, const SettingRow& row)
{
    return settings.value(row.section, row.key).value_or(defaultText(row));
}

} // namespace

bool readSampleChoices(
    const Settings& settings, std::span<const SettingRow> rows, SampleFormat& format, SampleRule& rule)
{
    const auto order = readChoice(settings, rows[byteOrderRow]);
    if (!order)
        return badSetting(rows[byteOrderRow], givenText(settings, rows[byteOrderRow]));
    const auto type = readChoice(settings, rows[sampleTypeRow]);
    if (!type)
        return badSetting(rows[sampleTypeRow], givenText(settings, rows[sampleTypeRow]));
    // Index 0 is little-endian; any other index is big-endian.
    format.order = *order == 0 ? ByteOrder::little : ByteOrder::big;
    // The choice index becomes the type directly, so the choices must list the types in the enum's
    // order.
    format.type = static_cast<SampleType>(*type);
    // format.bytes must already be set by the caller.
    if (format.type == SampleType::binary32 && format.bytes != 4)
        return badSetting(rows[sampleTypeRow], "float needs NumBytes=4");
    const auto offset = readOffset(settings, rows[heightOffsetRow]);
    if (!offset)
        return badSetting(rows[heightOffsetRow], givenText(settings, rows[heightOffsetRow]));
    rule.offset = *offset;
    const auto clamp = readChoice(settings, rows[clampRow]);
    if (!clamp)
        return badSetting(rows[clampRow], givenText(settings, rows[clampRow]));
    // Only index 1 turns clamping on.
    rule.clamp = *clamp == 1;
    return true;
}

Converted scaleSamples(InputFile& in, OutputFile& out, const SampleConverter& convert, const FlippedGrid* grid)
{
    const std::size_t inBytes = convert.inBytes();
    const std::size_t outBytes = convert.outBytes();
    Converted done;
    // With nothing to write, a flipped pass would only count its positions:
    // count them at once, as a header claiming billions of them would
    // otherwise keep the program busy for days without any output.
    if (grid && outBytes == 0) {
        done.samples = grid->positions();
        return done;
    }
    // A check notes the range of the values stored.
    const bool check = report::checking() && outBytes > 0;
    auto convertItems = [&](const std::uint8_t* from, std::uint8_t* to, std::size_t k) {
        done.outside += convert.convert(from, to, k);
        for (std::size_t i = 0; check && i < k; ++i) {
            const double v = storedValue(to + i * outBytes, convert.rule().out);
            // done.samples grows only after a batch is converted, so this is the first sample of
            // the whole pass.
            const bool first = done.samples == 0 && i == 0;
            done.lowest = first ? v : std::min(done.lowest, v);
            done.highest = first ? v : std::max(done.highest, v);
        }
    };
    // Runs of whole samples, converted straight from the input buffer into
    // the output buffer.
    auto run = [&](const std::uint8_t* items, std::size_t n) {
        done.samples += static_cast<std::int64_t>(out.writeItems(items, n, inBytes, outBytes, convertItems));
    };
    if (grid) {
        // Samples outside a run are converted one at a time into space claimed from the output.
        forEachRunFlipped(in, *grid, run, [&](const std::uint8_t* sample, std::size_t) {
            convertItems(sample, out.claim(outBytes), 1);
            ++done.samples;
        });
    } else {
        forEachRunPlain(in, inBytes, run);
    }
    return done;
}

void reportConverted(const Converted& done, const SampleRule& rule)
{
    std::printf("%" PRId64 " Height entries created\n", done.samples);
    if (report::checking() && done.samples > 0 && rule.out.bytes > 0) {
        auto text = [](double v) {
            char buf[32];
            // The shortest text that reads back as the same double, which fits in 32 characters.
            return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
        };
        report::note("Values stored: " + text(done.lowest) + " to " + text(done.highest));
    }
    // Values outside the range are reported only for output types that have one.
    if (const auto range = rangeOf(rule.out))
        reportOutside(done.outside, *range, rule.clamp);
}

} // namespace fieldkit
