// Control tables: comma-separated text lines read as they are stored.
//
// Lines are read into a 256-byte buffer, at most 255 bytes at a time, so an
// over-long line arrives in pieces. A line whose first byte is '#' is a
// comment. Fields are cut at commas, without quoting or trimming; the last
// field keeps the line's end bytes (LF, and a CR before it).
#pragma once

#include "fieldkit/io.hpp"
#include "fieldkit/report.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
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

// A check explains a control table line by line as it is read, and flags
// what makes a line read other than meant: a byte-order mark, a header row
// taken as data, fields separated by ';' or tabs, lines cut at 255 bytes.
// `data`: the line is read as a data line.
void checkTableLine(const InputFile& in, const TableLine& line, bool data);
// The line number in the file of the last line read, counted from 1.
std::size_t tableLineNumber();
// Notes how many lines were read, and how many of them are comments.
void checkTableEnd(const InputFile& in);

// What a check says of the keys of a table's data lines (a tile code, or a
// tileN and rotation): a key given again, and the keys of the input that no
// line names, which take the last data line.
class TableKeys {
public:
    // The key of the data line just read; `text` names it ("code 10").
    void add(std::int64_t key, const std::string& text);
    // Counts a cell of the input with this key.
    void count(std::int64_t key) { ++cells_[key]; }
    // Flags the keys counted that no line names; `text` names a key.
    template <class Text>
    void reportUnnamed(const InputFile& in, Text&& text) const
    {
        for (const auto& [key, n] : cells_)
            if (!lines_.contains(key))
                flagUnnamed(in, text(key), n);
    }

private:
    void flagUnnamed(const InputFile& in, const std::string& key, std::uint64_t cells) const;

    std::map<std::int64_t, std::size_t> lines_; // key -> the first line naming it
    std::map<std::int64_t, std::uint64_t> cells_;
    std::string table_;
    std::size_t lastLine_ = 0;
};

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
    const bool check = report::checking();
    while (readTableLine(in, line)) {
        if (check)
            checkTableLine(in, line, !isCommentLine(line));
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
    if (check)
        checkTableEnd(in);
    return true;
}

} // namespace fieldkit
