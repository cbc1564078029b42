// The steps Raw2Hgt and Hgt2Raw share around the scaling rule: their
// conversion-factor and sample-width settings, and the loop that scales a
// whole grid from input to output.
#pragma once

#include "fieldkit/field.hpp"
#include "fieldkit/io.hpp"
#include "fieldkit/sample_rule.hpp"
#include "fieldkit/scale.hpp"
#include "fieldkit/settings.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace fieldkit {

// The conversion factor as a settings file gives it.
struct FactorSetting {
    float factor;       // the parsed text, else the caller's starting value
    std::size_t length; // characters the string read returned
    char text[255];     // the text read, zero-terminated
};

// Reads the factor setting `row` (its default as text when missing) from the
// settings; `start` stays the factor when the value is empty or not a number.
FactorSetting readFactorSetting(const Settings& settings, const SettingRow& row, float start);

// True when the factor of setting `row` can be used; otherwise prints why
// and the program ends with exitIncomplete.
bool checkFactor(const SettingRow& row, const FactorSetting& setting);

// True when a sample-width setting lies in its row's range (0 to 4);
// otherwise prints why.
bool checkSampleWidth(const SettingRow& row, std::uint32_t value);

// The settings that say how raw samples read or are written, beyond their
// width, in this order in a program's rows: ByteOrder, SampleType,
// HeightOffset, Clamp.
enum : std::size_t { byteOrderRow, sampleTypeRow, heightOffsetRow, clampRow, sampleChoiceRows };

// The settings rows of the four, in their section; their meanings are
// short, so that the settings tables fit the width of a manual page.
#define FIELDKIT_SAMPLE_CHOICE_ROWS(section)                                                                           \
    {section, "ByteOrder", fieldkit::SettingKind::choice, 0, 0, 0, "little or big", "little|big"},                     \
        {section, "SampleType", fieldkit::SettingKind::choice, 0, 0, 0, "or signed, float", "unsigned|signed|float"},  \
        {section, "HeightOffset", fieldkit::SettingKind::decimalText, 0, 0, 0, "added before factor"},                 \
    {                                                                                                                  \
        section, "Clamp", fieldkit::SettingKind::choice, 0, 0, 0, "1: clamp to range", "0|1"                           \
    }

// A choice setting's value: the position of its text among the row's
// choices (letter case free); nothing when it is none of them.
std::optional<std::size_t> readChoice(const Settings& settings, const SettingRow& row);

// The height offset; nothing when its text is not a decimal number.
std::optional<ExactDecimal> readOffset(const Settings& settings, const SettingRow& row);

// Reads the four settings `rows` (from byteOrderRow on) into `format` (whose
// width is read already) and `rule`, in order, checking each; on the first
// bad one prints "Bad setting" and returns false. A float sample needs a
// width of 4 bytes.
bool readSampleChoices(
    const Settings& settings, std::span<const SettingRow> rows, SampleFormat& format, SampleRule& rule);

// The counts of a conversion.
struct Converted {
    std::int64_t samples = 0;  // samples converted
    std::uint64_t outside = 0; // results outside the output range
    double lowest = 0;         // a check: the smallest and largest value stored
    double highest = 0;
};

// Reads samples in plain order (grid == nullptr) or in flipped row order
// over `grid`, converts each by the rule and writes the results.
Converted scaleSamples(InputFile& in, OutputFile& out, const SampleConverter& convert, const FlippedGrid* grid);

// Prints the count line on standard output and, when results fell outside
// the output range, how many on standard error.
void reportConverted(const Converted& done, const SampleRule& rule);

} // namespace fieldkit
