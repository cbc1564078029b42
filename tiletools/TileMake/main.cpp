// TileMake: builds a TFD tile field straight from a control table of header
// values and one record per line.
#include "fieldkit/field.hpp"
#include "fieldkit/frame.hpp"
#include "fieldkit/table.hpp"

#include <bit>
#include <cinttypes>
#include <cstdio>

namespace {

using namespace fieldkit;

// Positions of the files in the file list, which is also argument order.
enum : std::size_t { ctrlFile, tfdFile };

constexpr FileRole files[] = {
    {"ctrl_file", "in.csv", Access::read, exitCannotOpen},
    {"tfd_file", "out.tfd", Access::write, exitCannotOpen},
};

constexpr ProgramRow row = {
    .banner = "TileMake 0r1, Quenlow May 2003\n\n",
    .bannerAt = BannerAt::afterArgumentCheck,
    .usage = "Usage: %s ctrl_file tfd_file\n",
    .synopsis = R"(
Synopsis:
  TileMake [ctrl_file [tfd_file]]
  TileMake --check [ctrl_file [tfd_file]]
  TileMake --help | --version
Defaults: ctrl_file in.csv, tfd_file out.tfd
)",
    .minArguments = 0,
    .maxArguments = 2,
    .files = files,
    .help = R"(
Builds a TFD tile field straight from a control table: the first line gives
the header, every further line that does not start with '#' one tile record,
in the order of the lines.

Arguments:
  ctrl_file  control table (default in.csv)
  tfd_file   TFD file to write (default out.tfd)

Control-table columns (comma-separated; a missing field reads as 0):
  header line: 1 width, 2 height, 3 a value stored as a single-precision
               number in header bytes 8 to 11 (bytes 12 to 15 are always
               00 40 9F 40, so the grid spacing reads as about 2000.0)
  data lines:  1 tileN, 2 rotation (low 16 bits each); detailType is 0

Prints "Hdr" and "<count> Tile entries created" on the standard output.

Exit codes:
  0  converted
  1  wrong number of arguments
  2  a file cannot be opened, or the output is also the control table
  4  the run did not complete its work; nothing was replaced: the control
     table is empty, a read or write error, standard output could not be
     written, or memory ran out
)",
    .checkable = true,
};

// Bytes 12 to 15 of every header written: the high half of the double 2000.0.
constexpr std::uint64_t spacingHighWord = 0x409F4000;

FieldHeader headerFromLine(TableLine& line)
{
    FieldCursor cursor(line);
    FieldHeader h;
    h.width = nextIntField(cursor);
    h.height = nextIntField(cursor);
    const auto third = static_cast<float>(nextIntField(cursor));
    h.gridSpacing = std::bit_cast<double>(spacingHighWord << 32 | std::bit_cast<std::uint32_t>(third));
    return h;
}

int convert(Invocation& inv)
{
    InputFile& table = inv.input(ctrlFile);
    TableLine line;
    if (!readFirstLine(table, line))
        return exitIncomplete;
    writeHeader(inv.output, headerFromLine(line));
    std::printf("Hdr\n");

    std::int64_t count = 0;
    // Every data line makes a record of its tileN and rotation; detailType
    // and the reserved bytes stay 0.
    readDataLines(table, noLineLimit, [&](FieldCursor& cursor) {
        TileRecord record;
        record.tileN = static_cast<std::int16_t>(nextIntField(cursor));
        record.rotation = static_cast<std::int16_t>(nextIntField(cursor));
        storeRecord(inv.output.claim(tileRecordBytes), record);
        ++count;
    });
    std::printf("%" PRId64 " Tile entries created\n", count);
    return exitOk;
}

} // namespace

int main(int argc, char** argv) { return runProgram(row, convert, argc, argv); }
