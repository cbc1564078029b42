/*
 * Checks a program's settings, and optionally its input file, printing notes and flags that
 * explain how each setting will be read. Constructing SettingsReport reads the settings with their
 * overrides. If the file opened and could be read, it then reports in a fixed order: where the
 * file was found, its encoding, the value in effect for each row, problems line by line, and the
 * --set values that count. The line walk mirrors Settings::find: it tracks the current section
 * through states so that only pairs in the first occurrence of a known section are checked against
 * their rows. reportSettings drives the whole check and probes the input only when the settings
 * were readable.
 */
#include "fieldkit/settings_report.hpp"

#include "fieldkit/field.hpp"
#include "fieldkit/frame.hpp"
#include "fieldkit/height_conversion.hpp"
#include "fieldkit/io.hpp"
#include "fieldkit/report.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <system_error>
#include <vector>

namespace fieldkit {
namespace {

// A key or section name this far from a known one, in letter edits, is
// taken for a misspelling of it.
constexpr std::size_t nearEdits = 2;
// Values longer than this are shown cut, so one line stays one line.
constexpr std::size_t shownValueBytes = 40;

// Folds only ASCII letters, the same way as sameName.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Letters to insert, delete or replace to turn a into b, ignoring case.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    // Keeps a single row of the edit table; diagonal holds the previous row's entry at j-1 before
    // it is overwritten. For Sise and Size, the only difference is s against z, which gives 1.
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The closest of `names` to `name`, when it is near enough.
std::optional<std::string> nearest(std::string_view name, const std::vector<std::string>& names)
{
    std::optional<std::string> best;
    // Starting one past nearEdits means only names within 2 edits can be returned; the strict <
    // keeps the earlier name on a tie.
    std::size_t bestDistance = nearEdits + 1;
    for (const auto& candidate : names) {
        const std::size_t d = editDistance(name, candidate);
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best;
}

// True when the whole text is one number: [sign]digits for an integer;
// [sign](digits[.digits] | .digits)[(e|E)[sign]digits] for a real number.
bool isWholeNumber(std::string_view t, bool real)
{
    std::size_t i = 0;
    auto sign = [&] {
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
    };
    auto digits = [&] {
        const std::size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        return i - start;
    };
    // As integers, +12 passes while - and 12x fail. As reals, 1., .5 and 1e+3 pass while ., 1e and
    // e5 fail.
    sign();
    const std::size_t whole = digits();
    if (!real)
        return whole > 0 && i == t.size();
    std::size_t fraction = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        fraction = digits();
    }
    if (whole == 0 && fraction == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        sign();
        if (digits() == 0)
            return false;
    }
    return i == t.size();
}

// The number a whole-number text states, held at +-2^40 so it cannot
// overflow: far outside every range a setting has.
std::int64_t statedNumber(std::string_view t)
{
    constexpr std::int64_t limit = std::int64_t{1} << 40;
    // Only text already accepted by isWholeNumber as an integer reaches here, so t is not empty
    // and its only non-digit is a leading sign.
    const bool negative = t.front() == '-';
    std::int64_t value = 0;
    for (char c : t)
        if (c >= '0' && c <= '9')
            value = std::min(value * 10 + (c - '0'), limit);
    return negative ? -value : value;
}

std::string floatText(float f)
{
    char buf[32];
    // Nine significant digits are enough to tell any two floats apart, so the shown factor is the
    // value actually held.
    auto end = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::general, 9).ptr;
    return std::string(buf, end);
}

// An integer setting as the program uses it: signed where its range is.
std::string integerText(const SettingRow& row, std::uint32_t value)
{
    // When the range fits in int32, the stored bits are shown as signed, so 4294967295 shows as
    // -1.
    if (row.max <= INT32_MAX)
        return std::to_string(static_cast<std::int32_t>(value));
    return std::to_string(value);
}

// A value as the report shows it: at most shownValueBytes, with bytes that
// do not print escaped.
std::string shown(std::string_view value)
{
    // The cut at 40 bytes happens before escaping, so the escaped text can be longer than 40
    // characters.
    if (value.size() <= shownValueBytes)
        return report::printable(value);
    return report::printable(value.substr(0, shownValueBytes)) + "...";
}

// Keys that mean the same in another program's settings file: the name
// written there, and the name here.
constexpr std::pair<std::string_view, std::string_view> sameKeyElsewhere[] = {
    {"HeightGridSpacingM", "WidthGridSpacingM"},
    {"WidthGridSpacingM", "HeightGridSpacingM"},
};

// The key of `keys` that another program calls `name`.
std::optional<std::string> otherProgramsKey(std::string_view name, const std::vector<std::string>& keys)
{
    // A key is suggested only when the mapped name is among this section's keys, compared exactly.
    for (const auto& [there, here] : sameKeyElsewhere)
        if (sameName(name, there) && std::find(keys.begin(), keys.end(), here) != keys.end())
            return std::string(here);
    return std::nullopt;
}

std::string plural(std::uint64_t n, const char* one, const char* many)
{
    // plural(1, "byte", "bytes") gives 1 byte, and 0 gives 0 bytes.
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

SettingsReport::SettingsReport(
    const char* file, const SettingsSource& source, std::span<const SettingRow> rows, float startFactor)
    : rows_(rows), settings_(readRunSettings(file, source, opened_))
{
    if (!opened_) {
        // opened_ is false only for an --ini file, and errno still holds the reason from that
        // open: EISDIR when the name is a directory.
        reportCannotOpen(source.file, errno);
        return;
    }
    reportLocation(file, source);
    // An unreadable file has no lines, so only its location is reported.
    if (!readable())
        return;
    reportEncoding();
    reportValues(startFactor);
    reportLines();
    reportOverrides();
}

void SettingsReport::note(const std::string& text) { report::note(text); }

void SettingsReport::flag(const std::string& text) { report::flag(text); }

void SettingsReport::reportLocation(const char* file, const SettingsSource& source) const
{
    const std::string& found = settings_.foundAs;
    for (const char* set : source.sets)
        note(std::string("Given by --set: ") + set);
    // An --ini file is reported as given, with no search for other letter cases.
    if (source.file) {
        if (!readable())
            flag("Settings file: " + found + " (--ini) cannot be read; a run ends with \"Cannot read " + found + "\"");
        else
            note("Settings file: " + found + " (--ini)");
        return;
    }
    // A failed spelling search counts as no spellings here, so the ambiguity flag below is not
    // raised.
    const auto variants = caseVariants(file).value_or(std::vector<std::string>{});
    if (found.empty()) {
        flag(std::string("Settings file: none named ") + file +
             " in the current directory; every setting takes its default");
    } else if (!readable()) {
        flag("Settings file: " + found + " cannot be read; a run ends with \"Cannot read " + found + "\"");
    } else if (found != file && variants.size() > 1) {
        std::string names;
        for (const auto& name : variants)
            names += " " + name;
        flag("Settings file: " + found + ", the first in byte order of " + std::to_string(variants.size()) +
             " names that differ from " + file + " only in letter case:" + names);
    } else {
        note("Settings file: " + found);
    }
}

std::string SettingsReport::origin(const SettingsLine* line) const
{
    if (!line)
        return "default";
    // Line number 0 is how parseOverride marks --set values.
    if (line->number == 0)
        return "--set";
    return settings_.foundAs + " line " + std::to_string(line->number);
}

void SettingsReport::reportValues(float startFactor)
{
    for (const auto& row : rows_) {
        const SettingsLine* line = settings_.find(row.section, row.key);
        std::string value;
        if (row.kind == SettingKind::integer) {
            value = integerText(row, settings_.integer(row));
        } else if (row.kind == SettingKind::choice || row.kind == SettingKind::decimalText) {
            value = shown(settings_.value(row.section, row.key).value_or(defaultText(row)));
        } else {
            // Remaining kinds go through readFactorSetting with the starting factor; the source
            // text is appended only when a file line or --set supplied it.
            const FactorSetting factor = readFactorSetting(settings_, row, startFactor);
            value = floatText(factor.factor);
            if (line)
                value += " from \"" + shown(factor.text) + "\"";
        }
        note(std::string("  [") + row.section + "] " + row.key + " = " + value + " (" + origin(line) + ")");
    }
}

void SettingsReport::reportLines()
{
    enum class Section { none, read, again, unknown };
    Section state = Section::none;
    std::string current;            // the section being read, as the rows spell it, or as written
    std::vector<std::string> known; // the rows' sections, once each
    std::vector<std::pair<std::string, std::size_t>> seen; // sections met, with their first line
    for (const auto& row : rows_)
        if (std::find(known.begin(), known.end(), row.section) == known.end())
            known.emplace_back(row.section);

    for (const auto& line : settings_.lines) {
        const std::string at = origin(&line) + ": ";
        // When the file has NUL bytes, the encoding flag already explains it, so per-line
        // control-byte flags are left out.
        if (line.controlBytes && !settings_.nulBytes)
            flag(at + "bytes that do not print (shown as \\xNN): remove them");
        if (line.kind == SettingsLine::Kind::section && !line.after.empty())
            flag(at + "the text after ] is not read: " + shown(line.after) + "; put it on a line of its own");
        switch (line.kind) {
        case SettingsLine::Kind::blank:
        case SettingsLine::Kind::comment:
            break;
        case SettingsLine::Kind::other:
            flag(at + "neither [Section] nor Key=Value: skipped");
            break;
        case SettingsLine::Kind::section: {
            auto isKnown =
                std::find_if(known.begin(), known.end(), [&](const auto& k) { return sameName(k, line.name); });
            if (isKnown == known.end()) {
                state = Section::unknown;
                // An unknown section keeps its spelling as written, for the messages about the
                // pairs under it.
                current = line.name;
                auto near = nearest(line.name, known);
                flag(at + "unknown section [" + shown(line.name) + "]" +
                     (near ? "; did you mean [" + *near + "]?" : ""));
                break;
            }
            // A known section takes the rows' spelling, so [grid] and [Grid] count as one section
            // in seen and match exactly in reportPair.
            current = *isKnown;
            auto first = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == current; });
            // A repeated section is never read by find, which stops at the first header after the
            // first matching section, so the pairs under it are flagged, not checked.
            if (first != seen.end()) {
                state = Section::again;
                const std::string again =
                    "[" + current + "] again: only the first, on line " + std::to_string(first->second) + ", is read";
                flag(at + again);
            } else {
                state = Section::read;
                seen.emplace_back(current, line.number);
            }
            break;
        }
        case SettingsLine::Kind::pair:
            // The states follow find: a pair before any header, or under an unknown or repeated
            // section, is never looked up, so it is flagged as not read.
            if (state == Section::none)
                flag(at + shown(line.name) + " comes before any [Section]: not read");
            else if (state == Section::unknown)
                flag(at + shown(line.name) + " is not read: it is in [" + shown(current) + "]");
            else if (state == Section::again)
                flag(at + shown(line.name) + " is not read: it is in a second [" + shown(current) + "]");
            else
                reportPair(line, at, current);
            break;
        }
    }
}

void SettingsReport::reportEncoding() const
{
    const std::string& file = settings_.foundAs;
    if (settings_.nulBytes)
        flag(file + ": NUL bytes: the file is UTF-16 (\"Unicode\") text, which reads as nothing meant; save it as "
                    "UTF-8 or ANSI text");
    if (settings_.crOnlyLineEnds)
        flag(file + ": lines end in CR alone, so they run together into one line; save the file with LF or CR LF "
                    "line ends");
}

void SettingsReport::reportOverrides()
{
    for (const auto& o : settings_.overrides) {
        // Only the override that find returns is checked, so an earlier --set for the same key, or
        // one naming no row, is passed over without a message.
        const SettingsLine* counting = settings_.find(o.section, o.line.name);
        auto row = std::find_if(rows_.begin(), rows_.end(),
            [&](const SettingRow& r) { return sameName(r.section, o.section) && sameName(r.key, o.line.name); });
        if (counting == &o.line && row != rows_.end())
            reportValue(*row, o.line, "--set [" + std::string(row->section) + "]: ");
    }
}

void SettingsReport::reportPair(const SettingsLine& line, const std::string& at, const std::string& section)
{
    auto row = std::find_if(rows_.begin(), rows_.end(),
        [&](const SettingRow& r) { return r.section == section && sameName(r.key, line.name); });
    if (row == rows_.end()) {
        reportUnknownKey(line, at, section);
        return;
    }
    // counting cannot be null: this line matches within the first section of its name, so find
    // returns an override or the first such pair at or above it.
    const SettingsLine* counting = settings_.find(row->section, row->key);
    // Number 0 means an override replaces this key, so the file's value is not checked.
    if (counting->number == 0) {
        note(at + row->key + " is replaced by --set");
        return;
    }
    // A different pointer means an earlier line in this section already set the key.
    if (counting != &line) {
        flag(at + row->key + " again: only line " + std::to_string(counting->number) + " counts");
        return;
    }
    reportValue(*row, line, at);
}

void SettingsReport::reportUnknownKey(const SettingsLine& line, const std::string& at, const std::string& section)
{
    auto elsewhere =
        std::find_if(rows_.begin(), rows_.end(), [&](const SettingRow& r) { return sameName(r.key, line.name); });
    if (elsewhere != rows_.end()) {
        flag(at + elsewhere->key + " is not read in [" + section + "]; it belongs in [" + elsewhere->section + "]");
        return;
    }
    std::vector<std::string> keys;
    for (const auto& r : rows_)
        if (r.section == section)
            keys.emplace_back(r.key);
    // The other program's name for the key takes precedence over a guess by edit distance.
    auto near = otherProgramsKey(line.name, keys);
    if (!near)
        near = nearest(line.name, keys);
    flag(at + "unknown key " + shown(line.name) + " in [" + section + "]" +
         (near ? "; did you mean " + *near + "?" : ""));
}

void SettingsReport::reportValue(const SettingRow& row, const SettingsLine& line, const std::string& at)
{
    const std::string given = std::string(row.key) + "=" + shown(line.value);
    if (row.kind == SettingKind::choice) {
        if (!readChoice(settings_, row)) {
            std::string values;
            // The alternatives are joined for the message: a|b|c becomes a or b or c.
            for (char c : std::string_view(row.choices))
                values += c == '|' ? std::string(" or ") : std::string(1, c);
            flag(at + given + " is none of " + values + ": a run ends with \"Bad setting\"");
        }
        return;
    }
    if (row.kind == SettingKind::decimalText) {
        if (!readOffset(settings_, row))
            flag(at + given + " is not a decimal number: a run ends with \"Bad setting\"");
        return;
    }
    if (row.kind == SettingKind::factorText) {
        const auto parsed = parseFactorText(line.value.c_str());
        // The checks run in order, so one flag at most is raised: empty, not a number, a number
        // followed by other text, then a value that is not finite as a float.
        if (line.value.empty())
            flag(at + row.key + " is empty: the factor stays at its starting value");
        else if (!parsed)
            flag(at + given + " is not a number: the factor stays at its starting value");
        else if (!isWholeNumber(line.value, true))
            flag(at + given + " reads as " + floatText(*parsed) + ": only its beginning is a number");
        else if (!std::isfinite(*parsed))
            flag(at + given + " is beyond single precision: a run ends with \"Bad setting\"");
        return;
    }
    // Text that is not an integer is flagged with the value it actually reads as. A whole number
    // is judged by the number written, not by its 32-bit value, so a value too large to fit is
    // still caught as out of range.
    const std::uint32_t value = settings_.integer(row);
    if (!isWholeNumber(line.value, false))
        flag(at + given + " is not a whole number: reads as " + integerText(row, value));
    else if (const std::int64_t stated = statedNumber(line.value); stated < row.min || stated > row.max)
        flag(at + given + " is outside " + std::to_string(row.min) + " to " + std::to_string(row.max));
}

void SettingsReport::noteInputSize(const char* name, const InputProbe& probe)
{
    // probe.size is absent for anything other than a regular file.
    if (probe.size)
        note(std::string("Input ") + name + ": " + plural(*probe.size, "byte", "bytes"));
    else
        flag(std::string("Input ") + name + ": not a regular file, so its size is unknown");
}

void SettingsReport::compareWithGrid(std::uint64_t bytes, std::uint32_t itemBytes, const char* items,
    const char* gridName, std::int64_t width, std::int64_t height, const char* widthKey)
{
    // Guards the division below; a zero item width means nothing can be converted.
    if (itemBytes == 0) {
        flag(std::string("  no ") + items + ": their width is 0 bytes, so nothing is converted");
        return;
    }
    // For example, 1000 bytes of 4-byte items give 250 whole items and 0 bytes left over.
    const std::uint64_t whole = bytes / itemBytes;
    const std::uint64_t left = bytes % itemBytes;
    note("  " + std::to_string(whole) + " whole " + items + " of " + plural(itemBytes, "byte", "bytes") + ", " +
         plural(left, "byte", "bytes") + " left over");
    const std::string grid =
        std::string("  ") + gridName + " = " + std::to_string(width) + " x " + std::to_string(height);
    // A negative dimension means no grid is defined, so there is no cell count to compare.
    if (width < 0 || height < 0) {
        flag(grid + ": no grid");
        return;
    }
    // Both sides are widened to 64 bits before multiplying, so large dimensions do not overflow.
    const auto cells = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (left == 0 && whole == cells) {
        note(grid + " = " + std::to_string(cells) + " " + items + ": exactly one grid");
        return;
    }
    flag(grid + " = " + std::to_string(cells) + " " + items + ", not " + std::to_string(whole));
    if (!widthKey)
        return;
    // Tries item widths 1 to 4: with 200 bytes and 100 cells, only n = 2 divides the bytes into
    // the cell count, so that width is suggested. cells > 0 stops an empty grid from matching an
    // empty file at every width.
    for (std::uint32_t n = 1; n <= 4; ++n)
        if (cells > 0 && bytes % n == 0 && bytes / n == cells)
            note(std::string("  ") + widthKey + "=" + std::to_string(n) + " would make it exactly one grid");
}

std::optional<InputProbe> probeInput(const char* name)
{
    InputFile in;
    // Open failures are reported here, so callers only need to return the exit code.
    if (!in.open(name)) {
        reportCannotOpen(name, errno);
        return std::nullopt;
    }
    InputProbe probe;
    char head[fieldHeaderBytes];
    // head keeps as many bytes as in.read returns, up to fieldHeaderBytes.
    probe.head.assign(head, in.read(head, sizeof head));
    // A size that cannot be had is a read failure, not a size to report.
    std::error_code ec;
    // Only regular files get a size; for anything else probe.size stays empty, and noteInputSize
    // flags it.
    if (std::filesystem::is_regular_file(std::filesystem::status(name, ec)))
        probe.size = std::filesystem::file_size(name, ec);
    if (ec)
        throw ReadFailure{name};
    return probe;
}

int reportSettings(const char* file, const SettingsSource& source, std::span<const SettingRow> rows, float startFactor,
    const char* inName, InputCheck checkInput)
{
    SettingsReport report(file, source, rows, startFactor);
    // A settings file named by --ini that cannot be opened ends the check with exitCannotOpen.
    if (!report.opened())
        return exitCannotOpen;
    // An unreadable settings file still gives exitOk, its flag already printed, and the input is
    // then not probed.
    if (inName && report.readable()) {
        const auto probe = probeInput(inName);
        if (!probe)
            return exitCannotOpen;
        SettingsReport::noteInputSize(inName, *probe);
        // checkInput gets the report for its own notes and flags, and the probe with the input's
        // head bytes and size.
        checkInput(report, *probe);
    }
    return exitOk;
}

} // namespace fieldkit
