// Raw2Tile: packs a tile grid (one byte of tile code per cell) into a TFD
// tile field; a control table maps each tile code to a tile record.
#include "fieldkit/field.hpp"
#include "fieldkit/frame.hpp"
#include "fieldkit/settings.hpp"
#include "fieldkit/settings_report.hpp"
#include "fieldkit/table.hpp"
#include "settings_rows.hpp"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace fieldkit;
using namespace raw2tile;

// The data-line limit passed to readDataLines; a table that does not complete within it ends the
// run with exitIncomplete.
constexpr std::size_t maxTileTypes = 1024;

// Positions of the files in the file list, which is also argument order.
enum : std::size_t { inFile, outFile, ctrlFile };

// Declared ahead because row names it before its definition below.
int settingsReport(const SettingsSource& source, const char* inName);

// Order must match the enum above; a control table that cannot be opened gives exitNoTable rather
// than exitCannotOpen.
constexpr FileRole files[] = {
    {"in_file", nullptr, Access::read, exitCannotOpen},
    {"out_file", nullptr, Access::write, exitCannotOpen},
    {"ctrl_file", nullptr, Access::read, exitNoTable},
};

constexpr ProgramRow row = {
    .banner = "Raw2Tile 0r4, Quenlow June 2003\n\n",
    .bannerAt = BannerAt::afterArgumentCheck,
    .usage = "Usage: %s in_file out_file ctrl_file \n",
    .synopsis = R"(
Synopsis:
  Raw2Tile [options] in_file out_file ctrl_file
  Raw2Tile --check [options] in_file out_file ctrl_file
  Raw2Tile --settings [options] [in_file]
  Raw2Tile --help | --version
)",
    .minArguments = 3,
    .maxArguments = 3,
    .files = files,
    .help = R"(
Packs a headerless tile grid, one byte of tile code per cell, into a TFD
tile field whose header comes from the settings: every cell becomes one
12-byte tile record. The record of a cell comes from the first control-table
line whose tile code equals the cell's byte; the last line is the fall-back
for every other code. Every input byte is packed; with Vflip, exactly
Width x Height cells, the last row first.

Arguments:
  in_file    tile grid
  out_file   TFD file to write
  ctrl_file  control table, at most 1024 data lines; '#' starts a comment line

Control-table columns (comma-separated; a missing field reads as 0):
  1 tileN (low 16 bits), 2 rotation (low 16 bits), 3 detailType (low 8 bits),
  4 unused, 5 texture name (unused), 6 tile code, 7 unused

Prints "<n> tile types" and "<count> Tile entries created" on the standard
output.

Exit codes:
  0  converted
  1  wrong number of arguments
  2  the input or output cannot be opened, or the output is also an input
  3  the control table cannot be opened
  4  the run did not complete its work; nothing was replaced: too many
     tile types, a read or write error (the settings file's too),
     standard output could not be written, or memory ran out
)",
    .settingsFile = settingsFile,
    .settings = settingRows,
    .settingsReport = settingsReport,
    .checkable = true,
};

// Holds the full parsed field values; they are narrowed only when a record is encoded.
struct TileType {
    std::int32_t tileN = 0;
    std::int32_t rotation = 0;
    std::int32_t detailType = 0;
    std::int32_t code = 0;
};

// The record of every cell byte, by the tables' rule of the first matching
// line, else the last (all zero for an empty table).
std::array<std::array<std::uint8_t, tileRecordBytes>, 256> recordsByCode(const std::vector<TileType>& types)
{
    std::array<std::array<std::uint8_t, tileRecordBytes>, 256> records{};
    for (int code = 0; code < 256; ++code) {
        // Starts from the last line as the fall-back; an empty table gives an all-zero record.
        TileType chosen = types.empty() ? TileType{} : types.back();
        for (std::size_t i = 0; i + 1 < types.size(); ++i) {
            if (types[i].code == code) {
                chosen = types[i];
                break;
            }
        }
        // Keeps the low 16 bits of tileN and rotation and the low 8 of detailType, as the help
        // text states.
        records[code] = encodeRecord({static_cast<std::int16_t>(chosen.tileN),
            static_cast<std::int16_t>(chosen.rotation), static_cast<std::uint8_t>(chosen.detailType)});
    }
    return records;
}

int convert(Invocation& inv)
{
    Settings settings;
    if (const int code = loadSettings(inv, settings); code != exitOk)
        return code;
    FieldHeader header;
    header.width = static_cast<std::int32_t>(settings.integer(settingRows[width]));
    header.height = static_cast<std::int32_t>(settings.integer(settingRows[height]));
    header.gridSpacing = settings.integer(settingRows[gridSpacing]);
    // Any nonzero Vflip flips the rows.
    const bool flipped = settings.integer(settingRows[vflip]) != 0;
    writeHeader(inv.output, header);

    std::vector<TileType> types;
    const bool check = report::checking();
    TableKeys keys;
    // The callback runs once per data line; the fields are read in column order, so skipping a
    // column needs its own read.
    const bool complete = readDataLines(inv.input(ctrlFile), maxTileTypes, [&](FieldCursor& cursor) {
        TileType t;
        t.tileN = nextIntField(cursor);
        t.rotation = nextIntField(cursor);
        t.detailType = nextIntField(cursor);
        nextTextField(cursor); // unused
        nextTextField(cursor); // texture name, unused
        t.code = nextIntField(cursor);
        types.push_back(t);
        // Keys are gathered only in check mode.
        if (check)
            keys.add(t.code, "code " + std::to_string(t.code));
    });
    if (!complete)
        return exitIncomplete;
    std::printf("%d tile types\n", static_cast<int>(types.size()));

    // Built once, so each cell costs one table index and one copy of a record.
    const auto records = recordsByCode(types);
    std::int64_t count = 0;
    // Records for a run of cells, written straight into the output buffer.
    auto writeRecords = [&](const std::uint8_t* cells, std::size_t n) {
        // Every cell byte expands to one tileRecordBytes record; count adds the number of items
        // writeItems reports.
        count += static_cast<std::int64_t>(inv.output.writeItems(
            cells, n, 1, tileRecordBytes, [&](const std::uint8_t* from, std::uint8_t* to, std::size_t k) {
                for (std::size_t i = 0; i < k; ++i)
                    std::memcpy(to + i * tileRecordBytes, records[from[i]].data(), tileRecordBytes);
            }));
        for (std::size_t i = 0; check && i < n; ++i)
            keys.count(cells[i]);
    };
    InputFile& in = inv.input(inFile);
    if (flipped) {
        // A position past the end of the input keeps the last cell byte read.
        std::uint8_t cell = 0;
        forEachRunFlipped(
            in, {0, 1, header.width, header.height},
            [&](const std::uint8_t* cells, std::size_t n) {
                // Remembers the last real byte, which the second callback repeats for grid
                // positions past the end of the input.
                cell = cells[n - 1];
                writeRecords(cells, n);
            },
            [&](const std::uint8_t*, std::size_t) { writeRecords(&cell, 1); });
    } else {
        // Without Vflip, every input byte is packed in file order, whatever Width and Height say.
        forEachRunPlain(in, 1, writeRecords);
    }
    std::printf("%" PRId64 " Tile entries created\n", count);
    // Skipped for an empty table.
    if (check && !types.empty())
        keys.reportUnnamed(in, [](std::int64_t code) { return "code " + std::to_string(code); });
    return exitOk;
}

// The input against the grid the settings describe; the control table plays
// no part.
void checkInput(SettingsReport& report, const InputProbe& input)
{
    // Compared only when the input's size is known: one byte per cell against Width x Height.
    if (input.size)
        SettingsReport::compareWithGrid(*input.size, 1, "cells", "Width x Height",
            static_cast<std::int32_t>(report.settings().integer(settingRows[width])),
            static_cast<std::int32_t>(report.settings().integer(settingRows[height])), nullptr);
}

int settingsReport(const SettingsSource& source, const char* inName)
{
    return reportSettings(settingsFile, source, settingRows, 1.0f, inName, checkInput);
}

} // namespace

int main(int argc, char** argv) { return runProgram(row, convert, argc, argv); }
