#include "fieldkit/table.hpp"

#include "fieldkit/frame.hpp"

#include <cstring>

namespace fieldkit {
namespace {

// Cuts off the field at the cursor and moves the cursor past its comma. The
// field ends at the zero byte that replaces that comma or ends the line.
const char* splitField(FieldCursor& cursor)
{
    if (!cursor.at)
        return "";
    char* field = cursor.at;
    char* comma = std::strchr(field, ',');
    if (comma) {
        *comma = '\0';
        cursor.at = comma + 1;
    } else {
        cursor.at = nullptr;
    }
    return field;
}

} // namespace

bool readTableLine(InputFile& in, TableLine& line)
{
    std::size_t n = 0;
    while (n < tableLineBytes - 1) {
        int c = in.getByte();
        if (c < 0)
            break;
        line.bytes[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    line.bytes[n] = '\0';
    return n > 0;
}

std::int32_t nextIntField(FieldCursor& cursor) { return parseDecimalInt(splitField(cursor)); }

std::string nextTextField(FieldCursor& cursor) { return splitField(cursor); }

} // namespace fieldkit
