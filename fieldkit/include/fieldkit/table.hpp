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

} // namespace fieldkit
