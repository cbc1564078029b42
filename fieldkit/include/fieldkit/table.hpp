// Control tables: comma-separated text lines read as they are stored.
//
// Lines are read into a 256-byte buffer, at most 255 bytes at a time, so an
// over-long line arrives in pieces. A line whose first byte is '#' is a
// comment. Fields are cut at commas, without quoting or trimming; the last
// field keeps the line's end bytes (LF, and a CR before it).
#pragma once

#include "fieldkit/io.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fieldkit {

inline constexpr std::size_t tableLineBytes = 256;

struct TableLine {
    std::array<char, tableLineBytes> bytes{};
};

// Reads the next line, up to and including its LF but never more than 255
// bytes, and ends it with a zero byte. False at the end of the file (or on a
// read error): nothing was read.
bool readTableLine(InputFile& in, TableLine& line);

inline bool isCommentLine(const TableLine& line) { return line.bytes[0] == '#'; }

// The position in a line where the next field begins; none (nullptr) after
// a field that no comma follows. A field taken when the cursor is none is
// empty.
struct FieldCursor {
    char* at = nullptr;
    explicit FieldCursor(TableLine& line) : at(line.bytes.data()) {}
};

std::int32_t nextIntField(FieldCursor& cursor);
std::string nextTextField(FieldCursor& cursor);

// Reads a table's first line, which Tile2Raw and TileMake require; false
// after reporting an empty table ("Cannot read input file!").
bool readFirstLine(InputFile& in, TableLine& line);

// Prints "Too many tiles, max <limit>".
void reportTooManyLines(std::size_t limit);

inline constexpr std::size_t noLineLimit = SIZE_MAX;

// Reads the data lines that follow, every line but comment lines, and hands
// each to take(cursor) as a cursor at its first field. False after reporting
// a table of more than `limit` data lines; the lines before were taken.
//
// The tables map a key (a tile code, or a tileN and rotation) to the data
// line that holds it, by one rule: the first data line whose key matches,
// and for a key that no line before the last matches, the last data line,
// whatever its key says.
template <class Take>
bool readDataLines(InputFile& in, std::size_t limit, Take&& take)
{
    TableLine line;
    std::size_t taken = 0;
    while (readTableLine(in, line)) {
        if (isCommentLine(line))
            continue;
        if (taken == limit) {
            reportTooManyLines(limit);
            return false;
        }
        FieldCursor cursor(line);
        take(cursor);
        ++taken;
    }
    return true;
}

} // namespace fieldkit
