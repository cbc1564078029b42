// Tile2Raw: unpacks a TFD tile field into a tile grid, one byte of tile code
// per record; a control table maps each (tileN, rotation) to a tile code.
#include "fieldkit/field.hpp"
#include "fieldkit/frame.hpp"
#include "fieldkit/table.hpp"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

using namespace fieldkit;

constexpr std::size_t maxDataLines = 8192;

// Positions of the files in the file list, which is also argument order.
enum : std::size_t { inFile, outFile, ctrlFile };

constexpr FileRole files[] = {
    {"in_file", nullptr, Access::read, exitCannotOpen},
    {"out_file", nullptr, Access::write, exitCannotOpen},
    {"ctrl_file", nullptr, Access::read, exitNoTable},
};

constexpr ProgramRow row = {
    .banner = "Tile2Raw 0r1, Quenlow May 2003\n\n",
    .bannerAt = BannerAt::afterArgumentCheck,
    .usage = "Usage: %s in_file out_file ctrl_file \n",
    .synopsis = R"(
Synopsis:
  Tile2Raw in_file out_file ctrl_file
  Tile2Raw --check in_file out_file ctrl_file
  Tile2Raw --help | --version
)",
    .minArguments = 3,
    .maxArguments = 3,
    .files = files,
    .help = R"(
Unpacks a TFD tile field into a headerless tile grid: every complete 12-byte
record becomes one byte of tile code, in file order. The code comes from the
first control-table data line whose tileN and rotation equal the record's;
the last data line is the fall-back for every other record.

Arguments:
  in_file    TFD file
  out_file   tile grid to write
  ctrl_file  control table: a header line (not used), then at most 8192 data
             lines; '#' starts a comment line

Control-table columns of a data line (comma-separated; a missing field
reads as 0):
  1 tileN, 2 rotation, 3 unused, 4 tile code (low 8 bits written)

Prints "<n> tile types" (data lines minus one) and "<count> Tile entries
created" on the standard output.

Exit codes:
  0  converted
  1  wrong number of arguments
  2  the input or output cannot be opened, or the output is also an input
  3  the control table cannot be opened
  4  the run did not complete its work; nothing was replaced: the table
     is empty or too long, a read or write error, standard output could
     not be written, or memory ran out
)",
    .checkable = true,
};

struct TileCode {
    std::int32_t tileN;
    std::int32_t rotation;
    std::int32_t code;
};

// Looks up the tile code of a record in constant time, by the tables' rule
// of the first matching line, else the last. The matches sit
// in an open-addressing hash table keyed by a record's first four bytes
// (tileN and rotation), built once; keys outside 16 bits never match. The
// table is kept at most 1/8 full, so a lookup nearly always ends at the
// first slot it reads.
class CodeLookup {
public:
    explicit CodeLookup(const std::vector<TileCode>& lines) : slots_(slotCount)
    {
        if (lines.empty())
            return;
        fallback_ = static_cast<std::uint8_t>(lines.back().code);
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (!fitsInt16(lines[i].tileN) || !fitsInt16(lines[i].rotation))
                continue;
            const std::uint32_t k = key(lines[i].tileN, lines[i].rotation);
            std::uint64_t& slot = slots_[slotOf(k)];
            if (slot == 0) // an earlier line keeps its place
                slot = used | static_cast<std::uint64_t>(static_cast<std::uint8_t>(lines[i].code)) << 32 | k;
        }
    }

    // The code for a record, given its bytes.
    std::uint8_t operator()(const std::uint8_t* record) const
    {
        const std::uint64_t slot = slots_[slotOf(loadSampleOf<4>(record))];
        return slot ? static_cast<std::uint8_t>(slot >> 32) : fallback_;
    }

private:
    // A slot: the key in bits 0 to 31, the code in bits 32 to 39, and this
    // bit when it is taken (0: empty).
    static constexpr std::uint64_t used = std::uint64_t{1} << 40;
    static constexpr int slotBits = std::bit_width(8 * maxDataLines - 1); // room for 8 times the keys
    static constexpr std::size_t slotCount = std::size_t{1} << slotBits;

    static bool fitsInt16(std::int32_t v)
    {
        return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
    }
    // The little-endian value of tileN's and rotation's bytes in a record.
    static std::uint32_t key(std::int32_t tileN, std::int32_t rotation)
    {
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(rotation)) << 16 |
               static_cast<std::uint16_t>(tileN);
    }
    // The slot holding the key, or the empty slot where it belongs.
    std::size_t slotOf(std::uint32_t k) const
    {
        std::size_t i = (k * 0x9E3779B1u) >> (32 - slotBits); // Fibonacci hashing
        while (slots_[i] != 0 && static_cast<std::uint32_t>(slots_[i]) != k)
            i = (i + 1) & (slotCount - 1);
        return i;
    }

    std::vector<std::uint64_t> slots_;
    std::uint8_t fallback_ = 0;
};

int convert(Invocation& inv)
{
    InputFile& table = inv.input(ctrlFile);
    TableLine headerLine;
    if (!readFirstLine(table, headerLine))
        return exitIncomplete;
    InputFile& in = inv.input(inFile);
    FieldHeader ignored; // a shorter input is consumed to its end
    readHeader(in, ignored);

    std::vector<TileCode> lines;
    const bool check = report::checking();
    TableKeys keys;
    auto keyText = [](std::int64_t key) {
        return "tileN " + std::to_string(key >> 32) + ", rotation " + std::to_string(static_cast<std::int32_t>(key));
    };
    auto keyOf = [](std::int64_t tileN, std::int32_t rotation) {
        return tileN * (std::int64_t{1} << 32) + static_cast<std::uint32_t>(rotation);
    };
    const bool complete = readDataLines(table, maxDataLines, [&](FieldCursor& cursor) {
        TileCode t;
        t.tileN = nextIntField(cursor);
        t.rotation = nextIntField(cursor);
        nextTextField(cursor); // unused
        t.code = nextIntField(cursor);
        lines.push_back(t);
        if (check)
            keys.add(keyOf(t.tileN, t.rotation), keyText(keyOf(t.tileN, t.rotation)));
    });
    if (!complete)
        return exitIncomplete;
    std::printf("%d tile types\n", static_cast<int>(lines.size()) - 1);

    const CodeLookup lookup(lines);
    std::int64_t count = 0;
    forEachRunPlain(in, tileRecordBytes, [&](const std::uint8_t* records, std::size_t n) {
        count += static_cast<std::int64_t>(inv.output.writeItems(
            records, n, tileRecordBytes, 1, [&](const std::uint8_t* from, std::uint8_t* to, std::size_t k) {
                for (std::size_t i = 0; i < k; ++i)
                    to[i] = lookup(from + i * tileRecordBytes);
            }));
        for (std::size_t i = 0; check && i < n; ++i) {
            const TileRecord r = decodeRecord(records + i * tileRecordBytes);
            keys.count(keyOf(r.tileN, r.rotation));
        }
    });
    std::printf("%" PRId64 " Tile entries created\n", count);
    if (check && !lines.empty())
        keys.reportUnnamed(in, keyText);
    return exitOk;
}

} // namespace

int main(int argc, char** argv) { return runProgram(row, convert, argc, argv); }
